#!/usr/bin/env bash
# Installs the Debian packages Quillory needs to build, test and play.
# Skips what is already installed; uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libpugixml-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev rapidjson-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openjdk-17-jdk-headless
  xvfb xdotool x11-utils imagemagick
  # The desktop test: a light window manager for full screen, and the checkers of the launcher
  # entry and the metainfo that the install puts in place.
  openbox desktop-file-utils appstream
  python3
  wrk
  # The web page: Debian's Emscripten, the tools that fetch and prepare the libraries' Debian
  # sources (dpkg-dev; tcl makes SQLite's one-file source), and the browser tests' Chromium,
  # its driver and Debian's selenium.
  emscripten dpkg-dev tcl
  chromium chromium-driver python3-selenium
)
# The asset generator's extra needs (only for tools/generate-assets).
if [ "${1:-}" = "--assets" ]; then
  packages+=(python3-pil python3-numpy lame fonts-comfortaa fonts-league-spartan)
fi
# The fuzzers' compiler (only for make fuzz).
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang)
  # libFuzzer's runtime is only recommended by clang, and recommendations are not installed.
  packages+=(libclang-rt-dev)
fi
# The campaigns' extra needs (only for make soak): memcheck.
if [ "${1:-}" = "--soak" ]; then
  packages+=(valgrind)
fi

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
