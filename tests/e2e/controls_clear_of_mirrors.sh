#!/usr/bin/env bash
# End to end: the board windows stay on top, so the controls must not be under
# them. A mirror over the middle of the screen: the main window is placed clear
# of it and works. A scale-78 mirror that covers the whole screen: its window is
# the screen's size (the program stays small), it is black, and the main window
# is kept above it.
. "$(dirname "$0")/e2e-lib.sh" "$1"

config() {  # mirror lines
  {
    printf 'x0=0\ny0=0\nteam=1\nloop=7\nfont=Liberation Sans\nbold=1\n'
    for i in 1 2 3 4 5 6; do printf 'size%d=80\ncolor%d=#FFFFFF\n' "$i" "$i"; done
    printf 'key1=49\nkey2=0\nkey3=0\nkey4=0\nkey5=0\nkey6=0\n%b\n' "$1"
  } > "$work/config.ini"
}
start_xvfb 1280x1024
config "copyX1=300\ncopyY1=300\ncopyS1=3"
start_program
windows_at 624x312+300+300 || fail "no mirror window: $(windows_on_display)"
read -r mx my mw mh < <(geometry "$main")
overlaps "$mx" "$my" "$mw" "$mh" 300 300 624 312 &&
  fail "the main window ($mx,$my ${mw}x$mh) is under the mirror"
xdotool windowfocus --sync "$main"
xdotool key Return 1                  # START: 7, a key: 6
board_lit() { shot board 208x104+0+0; [ "$(convert "$work/board.png" -format '%[fx:maxima]' info:)" != 0 ]; }
eventually board_lit || fail "the main window placed clear of the mirror does not work"
kill "$app"; wait "$app" 2>/dev/null || true

config "copyX1=0\ncopyY1=0\ncopyS1=78"
start_program
windows_at 1280x1024+0+0 || fail "the scale-78 mirror did not get a window of the screen's size: $(windows_on_display)"
rss=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
echo "program RSS with a scale-78 mirror: $rss kB"
(( rss < 100 * 1024 )) || fail "the program takes $rss kB with a scale-78 mirror"
# Black wherever the main window is not.
corner() { shot corner 40x40+1230+980; [ "$(convert "$work/corner.png" -format '%[fx:maxima]' info:)" = 0 ]; }
eventually corner || fail "the mirror covering the screen is not black"
# The main window is above the mirror: xwininfo lists the root's children from
# the top of the stack down.
top_is_main() {
  top=$(xwininfo -root -children | awk '/^ +0x/ {print $1; exit}')
  [ "$((top))" = "$((main))" ]
}
eventually top_is_main ||
  fail "the main window is not above the mirror (top: $top, main: $main): $(xwininfo -root -children | tail -8)"
echo "controls clear of the mirrors: ok"
