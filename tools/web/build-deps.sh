#!/usr/bin/env bash
# The web build's libraries, compiled with Emscripten from Debian's source packages: SDL2,
# SDL2_image (its own PNG and JPEG decoders), SDL2_mixer (its own MP3 decoder), SQLite and
# pugixml; RapidJSON is headers only and comes from the installed rapidjson-dev.
#
# The sources are fetched in a private apt folder under the deps folder (its own source list,
# made from the machine's Debian sources, its own lists and cache); the system's apt
# configuration is never touched. The versions are those of the desktop's -dev packages, so both
# builds use the same library sources. What is built is kept, keyed by those versions and this
# script: a second run with nothing changed does nothing.
#
#   tools/web/build-deps.sh DEPS_DIR      (the web build uses build-web/deps)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
deps="$(mkdir -p "${1:-build-web/deps}" && cd "${1:-build-web/deps}" && pwd)"
jobs="${JOBS:-$(nproc)}"
prefix="$deps/prefix"
apt_dir="$deps/apt"
src_dir="$deps/src"
work="$deps/work"

# Emscripten keeps its compiled system libraries in a cache; Debian ships it filled and
# frozen. Anything Emscripten must still build goes to a cache of our own.
export EM_CACHE="${EM_CACHE:-/usr/share/emscripten/cache}"

# Source package name and the desktop -dev package whose source version we match.
packages=(
  "libsdl2 libsdl2-dev"
  "libsdl2-image libsdl2-image-dev"
  "libsdl2-mixer libsdl2-mixer-dev"
  "sqlite3 libsqlite3-dev"
  "pugixml libpugixml-dev"
)

version_of() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

key="script $(sha256sum "$0" | cut -c1-16) emcc $(emcc -dumpversion 2>/dev/null)"
for entry in "${packages[@]}"; do
  set -- $entry
  key="$key; $1=$(version_of "$2")"
done

# One build of the libraries at a time; a second waits and then finds them built.
exec 9>"$deps/.lock"
flock 9
if [ -f "$prefix/built.key" ] && [ "$(cat "$prefix/built.key")" = "$key" ]; then
  exit 0
fi
echo "web libraries: building into $prefix (about two and a half minutes, once)"
started=$(date +%s)

# One line as each library starts: the build takes minutes and its tools' output goes to logs.
step=0
announce() {
  step=$((step + 1))
  echo "web libraries: [$step/6] $1 ($(( $(date +%s) - started )) s so far)"
}

# Runs a step with its output in LOG, and every 15 s tells how far it is (the build's own
# "[ NN%]" count, else how many lines the step has written) while it runs.
logged() {
  local log=$1; shift
  "$@" >"$log" 2>&1 &
  local pid=$! waited=0 done
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    waited=$((waited + 1))
    [ $((waited % 15)) -eq 0 ] || continue
    done=$(grep -Eo '^\[ *[0-9]+%\]' "$log" | tail -1 | tr -d '[] ')
    echo "web libraries:       $(basename "$log" .log): ${done:-$(wc -l < "$log") lines} after $waited s"
  done
  wait "$pid"
}

# A private apt folder: deb-src entries made from the machine's Debian sources.
fetch_sources() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$src_dir"
  : > "$apt_dir/sources.list"
  local found=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'debian' "$f" || continue
    sed -e 's/^Types:.*$/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
    found=1
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb[[:space:]].*debian' "$f" | sed -e 's/^deb[[:space:]]/deb-src /' >> "$apt_dir/sources.list" || true
  done
  [ -s "$apt_dir/sources.list" ] && found=1
  if [ "$found" -eq 0 ]; then
    echo "no Debian package sources found under /etc/apt" >&2
    exit 1
  fi
  apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)"
  )
  apt-get "${apt_opts[@]}" -qq update
  (
    cd "$src_dir"
    for entry in "${packages[@]}"; do
      set -- $entry
      local want
      want="$(version_of "$2")"
      if ! ls "$1"_*.dsc >/dev/null 2>&1; then
        if [ -n "$want" ]; then
          apt-get "${apt_opts[@]}" -qq source --download-only "$1=$want" \
            || apt-get "${apt_opts[@]}" -qq source --download-only "$1"
        else
          apt-get "${apt_opts[@]}" -qq source --download-only "$1"
        fi
      fi
    done
  )
}

# The unpacked tree of one source package (Debian's patches applied).
unpack() {
  local name="$1" dsc
  dsc="$(ls -t "$src_dir/$name"_*.dsc | head -1)"
  local out="$work/$name"
  rm -rf "$out"
  mkdir -p "$work"
  dpkg-source --no-check -x "$dsc" "$out" >/dev/null
  echo "$out"
}

need_fetch=0
for entry in "${packages[@]}"; do
  set -- $entry
  ls "$src_dir/$1"_*.dsc >/dev/null 2>&1 || need_fetch=1
done
announce "the Debian source packages"
[ "$need_fetch" -eq 1 ] && fetch_sources

# Built beside the kept one and put in its place at the end, so that the kept libraries stay
# whole until the new ones are.
final="$prefix"
prefix="$deps/prefix.new"
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"

# Each library is optimised for size (-Os) but where its speed is the page's: SDL_image decodes
# the loading screen's logo before the first frame and every picture while it shows.
#   cmake_lib TREE OPT [CMAKE OPTIONS...]
cmake_lib() {
  local tree="$1" opt="$2"; shift 2
  # Configuring takes longest: each of its checks is a compile with emcc.
  logged "$tree/configure.log" emcmake cmake -S "$tree" -B "$tree/build-web" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$opt -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$opt -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" \
    || { tail -40 "$tree/configure.log" >&2; exit 1; }
  logged "$tree/build.log" cmake --build "$tree/build-web" -j "$jobs" \
    || { tail -40 "$tree/build.log" >&2; exit 1; }
  cmake --install "$tree/build-web" >/dev/null
}

# SDL2: video, render, events, audio and timers for the browser; none of the parts a page of
# this game never uses (joysticks, haptics, sensors, power, locale, URLs, shared objects, the
# dummy, disk and offscreen drivers, the C library's iconv with its tables of Asian character
# sets: SDL's own converts UTF-8) and no test programs, to keep the download small. The page
# draws with WebGL only: no software renderer, and no blitters for palettes, blending, scaling,
# run-length or YUV surfaces (a picture is only converted between 24- and 32-bit formats).
announce "SDL2"
sdl="$(unpack libsdl2)"
sdl_lean="-DSDL_VIDEO_RENDER_SW=0 -DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_1=0 -DSDL_HAVE_BLIT_A=0 -DSDL_HAVE_BLIT_AUTO=0"
sdl_lean="$sdl_lean -DSDL_HAVE_BLIT_N_RGB565=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_YUV=0"
cmake_lib "$sdl" "-Os $sdl_lean" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_LOADSO=OFF -DSDL_SYSTEM_ICONV=OFF -DSDL_DUMMYAUDIO=OFF \
  -DSDL_DISKAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF -DSDL_VIRTUAL_JOYSTICK=OFF

# The satellites find SDL2 through its installed CMake config.
sdl_opts=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DSDL2_DIR="$prefix/lib/cmake/SDL2")

announce "SDL2_image"
img="$(unpack libsdl2-image)"
cmake_lib "$img" -O2 "${sdl_opts[@]}" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG_SAVE=OFF \
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
  -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF

announce "SDL2_mixer"
mix="$(unpack libsdl2-mixer)"
cmake_lib "$mix" -Os "${sdl_opts[@]}" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_WAVE=ON \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=OFF

announce "pugixml"
pug="$(unpack pugixml)"
cmake_lib "$pug" -Os -DPUGIXML_BUILD_TESTS=OFF -DPUGIXML_NO_EXCEPTIONS=OFF

# SQLite: the one-file amalgamation is generated from the full source tree by the host's
# compiler and tclsh, then compiled for the browser. No threads, no loadable extensions, and
# exclusive locking from the start: one page owns its copy of the file, so a WAL journal keeps
# its index in memory instead of a shared-memory file, which a page cannot map.
# What the settings never use is left out; the parser is made without it too (the options go to
# the amalgamation's generation, which passes them to its parser generator).
sq_omit=(
  -DSQLITE_OMIT_VIRTUALTABLE -DSQLITE_OMIT_WINDOWFUNC -DSQLITE_OMIT_TRIGGER -DSQLITE_OMIT_VIEW
  -DSQLITE_OMIT_FOREIGN_KEY -DSQLITE_OMIT_ANALYZE -DSQLITE_OMIT_AUTHORIZATION
  -DSQLITE_OMIT_CTE -DSQLITE_OMIT_ALTERTABLE -DSQLITE_OMIT_REINDEX -DSQLITE_OMIT_INCRBLOB
  -DSQLITE_OMIT_DATETIME_FUNCS -DSQLITE_OMIT_INTROSPECTION_PRAGMAS -DSQLITE_OMIT_UPSERT
  -DSQLITE_OMIT_GENERATED_COLUMNS -DSQLITE_OMIT_RETURNING
  -DSQLITE_OMIT_AUTOINCREMENT -DSQLITE_OMIT_AUTOMATIC_INDEX -DSQLITE_OMIT_AUTOVACUUM
  -DSQLITE_OMIT_BETWEEN_OPTIMIZATION -DSQLITE_OMIT_BLOB_LITERAL -DSQLITE_OMIT_CASE_SENSITIVE_LIKE_PRAGMA
  -DSQLITE_OMIT_CAST -DSQLITE_OMIT_CHECK -DSQLITE_OMIT_COMPILEOPTION_DIAGS -DSQLITE_OMIT_COMPOUND_SELECT
  -DSQLITE_OMIT_DESERIALIZE -DSQLITE_OMIT_EXPLAIN -DSQLITE_OMIT_LIKE_OPTIMIZATION -DSQLITE_OMIT_LOCALTIME
  -DSQLITE_OMIT_OR_OPTIMIZATION -DSQLITE_OMIT_SCHEMA_VERSION_PRAGMAS
  -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_TRUNCATE_OPTIMIZATION -DSQLITE_OMIT_UTF16
  -DSQLITE_OMIT_XFER_OPT -DSQLITE_UNTESTABLE
)
announce "SQLite"
sq="$(unpack sqlite3)"
(
  mkdir -p "$sq/host" && cd "$sq/host"
  # The host's own compiler and tools, whatever the browser build exported (emcmake sets CC).
  CC=cc CXX=c++ AR=ar RANLIB=ranlib CFLAGS="-O2 ${sq_omit[*]}" ../configure --disable-tcl --disable-readline \
    >configure.log 2>&1 \
    || { tail -40 configure.log >&2; exit 1; }
  CC=cc AR=ar RANLIB=ranlib logged make.log make -j "$jobs" sqlite3.c || { tail -40 make.log >&2; exit 1; }
  logged emcc.log emcc -Oz -DNDEBUG -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_DEPRECATED \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DEFAULT_LOCKING_MODE=1 -DSQLITE_OMIT_SHARED_CACHE \
    -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_DECLTYPE -DSQLITE_OMIT_JSON -DSQLITE_OMIT_TRACE \
    -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_GET_TABLE "${sq_omit[@]}" -w -c sqlite3.c -o sqlite3.o \
    || { tail -40 emcc.log >&2; exit 1; }
  emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$prefix/include/"
)

# RapidJSON: headers only, the same release as the desktop's.
if [ -d /usr/include/rapidjson ]; then
  cp -r /usr/include/rapidjson "$prefix/include/"
else
  echo "rapidjson-dev is not installed" >&2
  exit 1
fi

echo "$key" > "$prefix/built.key"
rm -rf "$final.old"
[ -d "$final" ] && mv "$final" "$final.old"
mv "$prefix" "$final"
rm -rf "$final.old"
echo "web libraries: built in $(( $(date +%s) - started )) s"
