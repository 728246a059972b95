#!/usr/bin/env bash
# Makes the installed page's icons from the desktop's launcher icon (desktop/data/make-icons.sh):
# the sizes browsers ask of a web app (192 and 512), a small one for the tab, and a maskable one whose patch of blocks
# sits inside the safe circle on the sky's top colour, for launchers that cut icons to a shape.
# Run by hand when the desktop icon changes; the pictures are kept beside it, so a build never
# needs ImageMagick.
# Usage: web/page/make-icons.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
icon="$here/../../desktop/data/icons/hicolor/256x256/apps/org.quillory.Quillory.png"
sky="#101034"
# 32: the page's own icon in a browser tab.
for size in 32 192 512; do
  convert "$icon" -filter Lanczos -resize "${size}x${size}" -strip "$here/icons/icon-$size.png"
done
# The maskable icon's safe zone is the middle 80 %: the patch fills about 64 % of it.
convert "$icon" -filter Lanczos -resize 330x330 -background "$sky" -gravity center -extent 512x512 \
  -strip "$here/icons/icon-maskable-512.png"
echo "icons written under $here/icons"
