#!/usr/bin/env bash
# End to end under a window manager (openbox): another program's window, raised
# and activated over the board's area, does not cover the board.
. "$(dirname "$0")/e2e-lib.sh" "$1"

command -v openbox >/dev/null || fail "openbox is needed"
{
  printf 'x0=100\ny0=100\nteam=1\nloop=5\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=90\ncolor%d=#FF0000\nkey%d=%d\n' "$i" "$i" "$i" $((48 + i)); done
  printf 'copyX1=400\ncopyY1=100\ncopyS1=2\n'
} > "$work/config.ini"

start_xvfb 1280x1024
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'end_children "${app:-}" "${other:-}" "$wm"; stop_xvfb; [ -n "${KEEP_E2E:-}" ] && cp -r "$work" /tmp/e2e-kept; rm -rf "$work"' EXIT
sleep 1

start_program
xdotool windowactivate --sync "$main"
xdotool key Return                    # START: the board shows 5 in red
sleep 0.5

# Another program's window over the board and the mirror, raised and active.
xmessage -geometry 1000x500+50+50 -bg green "another program" &
other=$!
w=$(timeout 30 xdotool search --sync --onlyvisible --name '^xmessage$' | head -1)
sleep 0.5
xdotool windowactivate --sync "$w" windowraise "$w"
sleep 0.5

# The board and the mirror show their red count and none of the other window's
# green.
pixels() {  # geometry condition: how many pixels of that area of the last shot meet it
  convert "$work/screen.png" -crop "$1" +repage -fx "$2" -format '%[fx:mean*w*h]' info:
}
area_clear() {  # geometry
  green=$(pixels "$1" 'g>0.3 && r<0.2')
  red=$(pixels "$1" 'r>0.5 && g<0.1 && b<0.1')
  [ "${green%.*}" -eq 0 ] && [ "${red%.*}" -gt 50 ]
}
board_and_mirror_clear() {
  import -window root "$work/screen.png"
  area_clear 208x104+100+100 || { what=board; return 1; }
  area_clear 416x208+400+100 || { what=mirror; return 1; }
}
# Only once the other window has drawn can the board's area prove anything.
other_drawn() {
  import -window root "$work/screen.png"
  green=$(pixels 150x100+880+420 'g>0.3 && r<0.2')
  [ "${green%.*}" -gt 1000 ]
}
eventually other_drawn || fail "the other program's window does not draw"
eventually board_and_mirror_clear ||
  fail "the $what shows $green pixels of the other program's window and $red red pixels"
echo "board and mirror above another program's window under openbox: ok"
