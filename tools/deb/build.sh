#!/usr/bin/env bash
# Builds Quillory's Debian packages (debian/) into OUT: quillory, quillory-data,
# quillory-highscore and quillory-web, as .deb files beside their .changes and .buildinfo, then
# checks them with lintian and the service's unit, as the package installs it, with
# systemd-analyze (verify, and an exposure of at most 2.0 by its security check).
#
# The package build runs in a copy of the source tree (its files as git lists them: tracked and
# untracked, less what .gitignore leaves out) under OUT/src, so the work tree gets no build
# products and OUT gets the packages. What the build needs is installed from Debian first. The
# web page's libraries are kept in build-web/deps, as make web keeps them, so that a second build
# finds them built.
#   tools/deb/build.sh [OUT]        (default: build-deb)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(mkdir -p "${1:-$root/build-deb}" && cd "${1:-$root/build-deb}" && pwd)"
jobs="${JOBS:-$(nproc)}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# The packaging tools themselves, then the build dependencies debian/control names.
"$root/tools/install-deps.sh" --deb
if ! (cd "$root" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  echo "installing the build dependencies of debian/control"
  $sudo apt-get update -qq
  (cd "$root" && $sudo apt-get build-dep -y -qq --no-install-recommends ./)
fi

version=$(cd "$root" && dpkg-parsechangelog -S Version)
src="$out/src/quillory-$version"
rm -rf "$out/src"
rm -f "$out"/quillory*_"$version"_*.deb "$out"/quillory_"$version"_*.changes "$out"/quillory_"$version"_*.buildinfo
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && tar --null --no-recursion -T - -cf -) | tar -xf - -C "$src"
else
  tar -C "$root" --exclude='./build*' --exclude=__pycache__ -cf - . | tar -xf - -C "$src"
fi

echo "packages: building in $src"
started=$(date +%s)
mkdir -p "$root/build-web/deps"
(cd "$src" && QUILLORY_WEB_DEPS="$root/build-web/deps" DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) || { tail -40 "$out/build.log" >&2; exit 1; }
# dpkg-buildpackage leaves its results beside the tree it built.
mv "$out"/src/quillory*_"$version"_*.deb "$out"/src/quillory_"$version"_*.changes "$out"/src/quillory_"$version"_*.buildinfo "$out"/
rm -rf "$out/src"
echo "packages: built in $(($(date +%s) - started)) s into $out"
ls -1 "$out"/*_"$version"_*.deb

# Scratch room for the checks, removed at the end: lintian leaves folders in its TMPDIR.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# No errors and no warnings; overrides, each with its reason, live in debian/*.lintian-overrides.
TMPDIR="$scratch" lintian --fail-on error,warning --display-info "$out"/quillory_"$version"_*.changes
echo "packages: lintian passed"

unit_dir="$scratch/unit"
mkdir "$unit_dir"
dpkg-deb -x "$out"/quillory-highscore_"$version"_all.deb "$unit_dir"
unit="$unit_dir/lib/systemd/system/quillory-highscore.service"
systemd-analyze verify "$unit"
systemd-analyze security --offline=true --threshold=20 --no-pager "$unit" | tail -1
echo "packages: the unit passed systemd-analyze verify and security"
