#!/usr/bin/env bash
# Draws zel_logo.png: a flame rising from an open book inside a gold ring, on a compass rose whose
# east and west points reach out to the sides, on a transparent canvas wider than tall (so the
# intro's title fits under it). Run it again after changing a shape; the PNG is what ships.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=1024

# The disc and the ring that frames it.
convert -size ${size}x${size} xc:none \
    -fill '#0D1460' -stroke none -draw "circle 512,512 512,96" \
    -fill none -stroke '#F6A821' -strokewidth 34 -draw "circle 512,512 512,86" \
    -stroke '#FFD27A' -strokewidth 6 -draw "circle 512,512 512,128" \
    "$work/ring.png"

# A flame with a lighter heart, each a gradient cut out by its outline.
flame() { # name top bottom top-colour bottom-colour path
    convert -size ${size}x$(($3 - $2)) gradient:"$4"-"$5" -background "$5" \
        -gravity north -extent ${size}x$((size - $2)) -background "$4" -gravity south \
        -extent ${size}x${size} "$work/$1_gradient.png"
    convert -size ${size}x${size} xc:black -fill white -stroke none -draw "path '$6'" \
        "$work/$1_mask.png"
    convert "$work/$1_gradient.png" "$work/$1_mask.png" -alpha off -compose CopyOpacity \
        -composite "$work/$1.png"
}
flame outer 200 640 '#FFD27A' '#E3200F' \
    'M 512,200 C 560,290 680,360 672,480 C 666,570 600,630 512,640
     C 424,630 358,570 352,480 C 346,400 420,370 440,300
     C 470,350 480,380 486,410 C 500,330 520,280 512,200 Z'
flame heart 380 640 '#FFF4D6' '#F6A821' \
    'M 512,380 C 540,440 600,480 596,550 C 592,600 556,630 512,634
     C 468,630 432,600 428,550 C 426,500 470,470 512,380 Z'

# The open book under the flame: two pages with a gold edge, lines of text and a spine.
convert -size ${size}x${size} xc:none \
    -fill '#EFF1FF' -stroke '#F6A821' -strokewidth 10 \
    -draw "path 'M 512,660 C 450,620 350,610 250,635 L 250,805 C 350,780 450,790 512,830 Z'" \
    -draw "path 'M 512,660 C 574,620 674,610 774,635 L 774,805 C 674,780 574,790 512,830 Z'" \
    -fill none -stroke '#9AA3D9' -strokewidth 6 \
    -draw "path 'M 300,680 C 370,665 430,670 480,695'" \
    -draw "path 'M 300,730 C 370,715 430,720 480,745'" \
    -draw "path 'M 724,680 C 654,665 594,670 544,695'" \
    -draw "path 'M 724,730 C 654,715 594,720 544,745'" \
    -stroke '#F6A821' -strokewidth 10 -draw "line 512,660 512,830" \
    "$work/book.png"

convert "$work/ring.png" "$work/outer.png" -composite "$work/heart.png" -composite \
    "$work/book.png" -composite "$work/emblem.png"

# The rose on the wide canvas: long east and west beams, short north and south points and four
# small diagonal ones; the emblem, scaled down, sits in the middle.
width=1024
height=704
cx=$((width / 2))
cy=$((height / 2))
points=(
    -draw "translate $cx,$cy path 'M -508,0 L -272,-24 L -272,24 Z'"
    -draw "translate $cx,$cy path 'M 508,0 L 272,-24 L 272,24 Z'"
    -draw "translate $cx,$cy path 'M 0,-348 L -22,-272 L 22,-272 Z'"
    -draw "translate $cx,$cy path 'M 0,348 L -22,272 L 22,272 Z'"
)
for angle in 45 135 225 315; do
    points+=(-draw "translate $cx,$cy rotate $angle path 'M 0,-330 L 15,-272 L -15,-272 Z'")
done
convert -size ${width}x${height} xc:none -fill '#FFD27A' -stroke none "${points[@]}" \
    \( "$work/emblem.png" -resize 640x640 \) -gravity center -composite -depth 8 -strip \
    "$here/zel_logo.png"
echo "wrote $here/zel_logo.png"
