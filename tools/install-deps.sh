#!/usr/bin/env bash
# Installs the Debian packages Quillory needs to build, test and play.
# Skips what is already installed; uses sudo when not root.
set -euo pipefail

# What building and playing need (the build also compiles the tests and benchmarks, hence their
# libraries, and the host classes, hence the JDK; the highscore service and the page server run on
# aiohttp).
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libpugixml-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev rapidjson-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openjdk-17-jdk-headless
  python3 python3-aiohttp
)
# The web page: Debian's Emscripten and the tools that fetch and prepare the libraries' Debian
# sources (dpkg-dev; tcl makes SQLite's one-file source), and terser, which shortens the
# program's script.
web=(emscripten dpkg-dev tcl terser)
# The Debian packages (make deb: debhelper, lintian and debian/control's Python helper) and their
# install test (a throwaway root by mmdebstrap, booted by systemd-nspawn).
deb=(debhelper dpkg-dev fakeroot lintian dh-python mmdebstrap systemd-container)
# Running the suite, the benchmarks and the campaigns: a display server and its tools for the
# window tests, a light window manager for full screen and the checkers of the launcher entry and
# the metainfo that the install puts in place, a load generator, and the browser tests' Chromium,
# its driver and Debian's selenium (with the web page's own needs); the highscore service's Redis
# store runs against private redis-servers and sentinels (python3-redis is its client, hiredis its
# fast reply parser); and the Debian packages' tools.
testing=(
  xvfb xdotool x11-utils imagemagick
  openbox desktop-file-utils appstream
  wrk
  redis-server python3-redis python3-hiredis
  "${web[@]}"
  chromium chromium-driver python3-selenium
  "${deb[@]}"
)
case "${1:-}" in
  "") ;;
  --web) packages+=("${web[@]}") ;;
  --test) packages+=("${testing[@]}") ;;
  # The asset generator's extra needs (only for make assets).
  --assets) packages+=(python3-pil python3-numpy lame fonts-comfortaa fonts-league-spartan) ;;
  # The fuzzers' compiler; libFuzzer's runtime is only recommended by clang, and recommendations
  # are not installed.
  --fuzz) packages+=(clang libclang-rt-dev) ;;
  # The campaigns run the window game (the testing set) and memcheck.
  --soak) packages+=("${testing[@]}" valgrind) ;;
  # make deb and make deb-check: the packaging tools, and the display and screenshots of the
  # install test.
  --deb) packages+=("${deb[@]}" xvfb imagemagick) ;;
  *) echo "usage: tools/install-deps.sh [--web | --test | --assets | --fuzz | --soak | --deb]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
