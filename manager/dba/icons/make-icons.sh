#!/usr/bin/env bash
# Draws the DBA panel's browser icons (32x32 PNG, shown at 16x16) with ImageMagick. The PNGs are
# committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
draw() { convert -size 32x32 xc:none "${@:2}" -strip "$1"; }

# A server tower with its power light.
draw connect.png -fill '#5b6470' -stroke '#3a4048' -strokewidth 1 -draw 'roundrectangle 7,2 24,29 3,3' \
    -fill '#2c3138' -stroke none -draw 'rectangle 10,7 21,9' -draw 'rectangle 10,12 21,14' \
    -fill '#46d160' -stroke '#1f8a34' -draw 'circle 12,23 14,23' \
    -fill '#c8ccd2' -stroke none -draw 'rectangle 17,22 21,24'
draw arrow.png -fill '#6d737a' -draw 'polygon 11,8 23,16 11,24'
draw Magnifier.png -stroke '#8a5a22' -strokewidth 5 -draw 'line 19,19 28,28' \
    -fill '#dff0ff' -stroke '#3e6e9e' -strokewidth 3 -draw 'circle 13,13 13,4'
# A cylinder of three discs.
draw IconDatabase.png -fill '#3f7fc4' -stroke '#24507f' -strokewidth 1 -draw 'rectangle 5,8 27,25' \
    -draw 'ellipse 16,25 11,4 0,180' -stroke none -draw 'rectangle 6,8 26,25' \
    -fill '#7fb3e8' -stroke '#24507f' -draw 'ellipse 16,8 11,4 0,360' \
    -fill none -stroke '#9cc6f0' -draw 'ellipse 16,15 11,4 0,180' -draw 'ellipse 16,20 11,4 0,180'
draw IconTable.png -fill white -stroke '#4a5563' -strokewidth 1 -draw 'rectangle 3,6 28,26' \
    -fill '#4f86c6' -stroke '#4a5563' -draw 'rectangle 3,6 28,11' -stroke '#9aa5b1' \
    -draw 'line 4,16 27,16' -draw 'line 4,21 27,21' -draw 'line 12,12 12,25' -draw 'line 20,12 20,25'
# A table with one column picked out.
draw IconDBColumn.png -fill white -stroke '#9aa5b1' -strokewidth 1 -draw 'rectangle 3,6 28,26' \
    -fill '#f0b43c' -stroke '#a8740f' -draw 'rectangle 12,6 20,26' -stroke '#c6cdd5' \
    -draw 'line 4,11 11,11' -draw 'line 21,11 27,11' -draw 'line 4,16 11,16' -draw 'line 21,16 27,16' \
    -draw 'line 4,21 11,21' -draw 'line 21,21 27,21' -stroke '#a8740f' \
    -draw 'line 13,11 19,11' -draw 'line 13,16 19,16' -draw 'line 13,21 19,21'
