#!/usr/bin/env bash
# Draws the menu icons in the hicolor sizes from the program's Windows icon (host/win/vel_mora.ico):
# the sizes drawn by hand there are taken as they are, the others scaled down from its 256 px
# face. Run it again after changing the Windows icon; the PNGs are what ships.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ico="$here/../win/vel_mora.ico"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$ico" "$work/face.png"
for face in "$work"/face-*.png; do
    size=$(identify -format '%w' "$face")
    cp "$face" "$work/$size.png"
done
for size in 16 22 24 32 48 64 128 256; do
    if [ ! -f "$work/$size.png" ]; then
        convert "$work/256.png" -filter Lanczos -resize "${size}x${size}" "$work/$size.png"
    fi
    convert "$work/$size.png" -strip -define png:exclude-chunks=date,time "$here/icons/$size.png"
done
echo "wrote $(ls "$here/icons" | tr '\n' ' ')"
