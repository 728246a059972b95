#!/usr/bin/env bash
# Builds the web page with Debian's Emscripten: BUILD/site (index.html, the page's host,
# quillory.js, quillory.wasm and quillory.deferred.wasm, quillory.data) and the benchmark's bare
# SDL page in BUILD/site-floor.
# The libraries are compiled from Debian's source packages once (tools/web/build-deps.sh) and kept
# in BUILD/deps.
#   tools/web/build.sh [BUILD]      (default: build-web)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-web}"
jobs="${JOBS:-$(nproc)}"
# Debian's Emscripten runs its JavaScript tools with node, which must find Debian's node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if ! command -v emcmake >/dev/null; then
  echo "error: Emscripten is not installed (make deps installs it)" >&2
  exit 1
fi
mkdir -p "$build"
# One build of a folder at a time: a second (CTest's web_build while make test builds the page
# beside the suite) waits for the first and then finds the page built.
exec 8>"$build/.build.lock"
flock 8
# The libraries first, in the open: their first build takes minutes and says how far it is (the
# configure step below finds them built).
# (A new build folder may take them from another's: QUILLORY_WEB_DEPS=<its deps folder>.)
deps="$(sed -n 's/^QUILLORY_WEB_DEPS:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
deps="${deps:-${QUILLORY_WEB_DEPS:-$build/deps}}"
"$root/tools/web/build-deps.sh" "$deps"
# QUILLORY_WEB_CMAKE_ARGS: more options for a new build folder's configuration.
if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLORY_WEB_DEPS="$deps" ${QUILLORY_WEB_CMAKE_ARGS:-} \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >"$build/configure.log" 2>&1 \
    || { tail -30 "$build/configure.log" >&2; exit 1; }
  rm -f "$build/configure.log"
fi
cmake --build "$build" -j "$jobs"
echo "web: the site is in $build/site"
