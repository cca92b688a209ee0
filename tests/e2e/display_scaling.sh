#!/usr/bin/env bash
# End to end on a real X server: whatever scaling variables the desktop or the
# user exports, the board is 208x104 at (x0, y0) and a scale-2 mirror 416x208 at
# its position, in physical pixels.
. "$(dirname "$0")/e2e-lib.sh" "$1"

{
  printf 'x0=50\ny0=40\nteam=1\nloop=5\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=80\ncolor%d=#FFFFFF\nkey%d=0\n' "$i" "$i" "$i"; done
  printf 'copyX1=300\ncopyY1=200\ncopyS1=2\n'
} > "$work/config.ini"

start_xvfb 1280x1024
for setting in "QT_SCALE_FACTOR=2" "QT_SCREEN_SCALE_FACTORS=2" "QT_SCREEN_SCALE_FACTORS=screen0=1.5" \
               "QT_ENABLE_HIGHDPI_SCALING=1 QT_SCALE_FACTOR=1.5" \
               "QT_AUTO_SCREEN_SCALE_FACTOR=1 QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough QT_SCALE_FACTOR=3"; do
  # shellcheck disable=SC2086
  env $setting "$work/zentrel" &
  app=$!
  windows_at 208x104+50+40 416x208+300+200 ||
    fail "with $setting: board and mirror not at 208x104+50+40 and 416x208+300+200: $(windows_on_display)"
  kill "$app"
  wait "$app" 2>/dev/null || true
  echo "with $setting: ok"
done
