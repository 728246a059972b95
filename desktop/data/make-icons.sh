#!/usr/bin/env bash
# Makes the launcher icon from the game's own blocks: a 3 x 3 patch of the board, in the usual
# sizes, under icons/hicolor/<size>/apps/org.quillory.Quillory.png. Run by hand when the blocks
# change; the pictures it writes are kept beside it, so a build never needs ImageMagick.
# Usage: desktop/data/make-icons.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sheet="$here/../../assets/drawable/objs/objs0.png"
plist="$here/../../assets/drawable/objs/objs0.plist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The rectangle "x y w h" of a sheet frame.
rect() {
  sed -n "/<key>$1.png<\/key>/,/<\/dict>/p" "$plist" | grep -A1 '<key>frame</key>' | sed -n 2p | tr -c '0-9\n' ' '
}

# The patch, row by row from the top: a few groups of a colour, as on a board.
layout=(1 1 3  2 4 3  2 2 5)
for i in "${!layout[@]}"; do
  read -r x y w h < <(rect "block-${layout[$i]}")
  convert "$sheet" -crop "${w}x${h}+${x}+${y}" +repage -resize 76x76 "$work/b$i.png"
done
montage "$work"/b{0,1,2,3,4,5,6,7,8}.png -background none -geometry 76x76+2+2 -tile 3x3 "$work/patch.png"
convert "$work/patch.png" -background none -gravity center -extent 256x256 "$work/icon.png"

for size in 16 24 32 48 64 128 256; do
  mkdir -p "$here/icons/hicolor/${size}x${size}/apps"
  convert "$work/icon.png" -filter Lanczos -resize "${size}x${size}" -strip \
    "$here/icons/hicolor/${size}x${size}/apps/org.quillory.Quillory.png"
done
echo "icons written under $here/icons/hicolor"
