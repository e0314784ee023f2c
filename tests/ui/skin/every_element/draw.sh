#!/usr/bin/env bash
# Draws the pictures of the test skin that names every element type once
# (ImageMagick); run in this folder, then look at them before committing.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 8x8 xc:'#DDE6EE' -fill '#D3DEE8' -draw 'rectangle 0,0 3,3 rectangle 4,4 7,7' -strip background.png
convert -size 72x24 xc:none -fill '#C0392B' -draw 'roundrectangle 0,0 71,23 4,4' -strip button.png
convert -size 72x24 xc:none -fill '#8E2A20' -draw 'roundrectangle 0,0 71,23 4,4' -strip button_pressed.png
convert -size 32x32 xc:none -fill '#F2C14E' -draw 'circle 15.5,15.5 15.5,1' -fill '#20343F' \
  -draw 'rectangle 9,14 22,17' -strip logo.png
convert -size 48x48 xc:none -fill '#9AA7B2' -draw 'circle 23.5,23.5 23.5,2' -fill '#20343F' \
  -draw 'line 10,10 37,37' -strip offline.png
# The start-up picture: magenta corners are cut off the window's shape.
convert -size 160x80 xc:'#FF00FF' +antialias -fill '#20343F' -draw 'roundrectangle 0,0 159,79 12,12' \
  -fill '#F2C14E' -draw 'circle 40,40 40,20' -fill '#FFFFFF' -pointsize 16 -draw "text 68,46 'Test'" \
  -type TrueColor BMP3:Splash.bmp
