#!/usr/bin/env bash
# Draws the page's pictures with ImageMagick: its icons (icon-32/180/192/512.png
# and favicon.ico), the title card's mirror sphere with hard pixel edges, and
# its link preview (preview.png), frame 3000 of the show (the ring room) as
# render_frames draws it, at four times its size.
# The files carry no time, no path and no user: ImageMagick's tIME chunk and
# its date:create / date:modify texts (the clock and the input's file times)
# are left out, so the same pictures give the same bytes on every build.
# Usage: scripts/build/page_pictures.sh RENDER_FRAMES TITLE_CARD.tga OUT_DIR
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: scripts/build/page_pictures.sh RENDER_FRAMES TITLE_CARD.tga OUT_DIR" >&2; exit 2; }
render_frames=$1 card=$2 out=$3
preview_frame=3000
timeless=(-define png:exclude-chunks=date,time +set date:create +set date:modify)
# The card's rows are stored from the top, whatever its header says.
for size in 32 180 192 512; do
  convert "$card" -flip -crop 66x66+127+11 +repage -filter point -resize "${size}x${size}" "${timeless[@]}" \
    "$out/icon-$size.png"
done
convert "$out/icon-32.png" "${timeless[@]}" "$out/favicon.ico"
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
"$render_frames" --from $preview_frame --to $preview_frame --png --out "$frames" >/dev/null 2>&1 ||
  { echo "page_pictures: $render_frames could not draw frame $preview_frame" >&2; exit 1; }
convert "$frames/framedump_$(printf %06d $preview_frame).png" -filter point -resize 400% "${timeless[@]}" \
  "$out/preview.png"
