#!/usr/bin/env bash
# End to end on a real X server without a window manager: the board sits where
# Qt would centre the main window and its dialogs. The main window is placed
# clear of it instead, so the settings dialog, centred over the main window, is
# clear of it too; the board stays whole above everything of the program.
. "$(dirname "$0")/e2e-lib.sh" "$1"

{
  # One red team; the board in the middle of a 1280x1024 screen, where Qt
  # centres the main window and its dialogs.
  printf 'x0=560\ny0=420\nteam=1\nloop=5\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=90\ncolor%d=#FF0000\nkey%d=%d\n' "$i" "$i" "$i" $((48 + i)); done
} > "$work/config.ini"

start_xvfb 1280x1024
start_program

# Pixels of the board's area on screen that are neither black nor pure red
# shades: anything of another window showing through.
foreign_pixels() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop 208x104+560+420 +repage -channel GB -separate +channel \
    -evaluate-sequence max -threshold 0 -format '%[fx:mean*w*h]' info:
}
red_pixels() {
  convert "$work/screen.png" -crop 208x104+560+420 +repage -fx 'r>0.5 && g==0 && b==0' \
    -format '%[fx:mean*w*h]' info:
}
window_geometry() { xwininfo -root -tree | grep -E "\"$1\"" | head -1 | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -1; }
overlaps_board() {
  local g=$1 w h x y
  IFS='x+' read -r w h x y <<<"$g"
  (( x < 768 && x + w > 560 && y < 524 && y + h > 420 ))
}

# The board shows its red count and nothing of another window.
board_on_top() {
  foreign=$(foreign_pixels)
  red=$(red_pixels)
  [ "${foreign%.*}" -eq 0 ] && [ "${red%.*}" -gt 50 ]
}

xdotool windowfocus --sync "$main"
xdotool key --window "$main" Return   # START
eventually board_on_top ||
  fail "while running, $foreign pixels of another window and $red red pixels show in the board's area"

click_start_stop                      # STOP
settled_shot before 1280x1024+0+0 || fail "the screen does not settle after STOP"
xdotool key --window "$main" Tab space  # "..." opens the settings dialog
# The dialog's window exists before Qt has placed it over the main window.
main_geometry=$(window_geometry Zentrel)
overlaps_board "$main_geometry" && fail "the main window ($main_geometry) is under the board"
settings=""
end=$((SECONDS + 30))
while (( SECONDS < end )); do
  settings=$(window_geometry Settings || true)
  [ -n "$settings" ] && [ "${settings#*+}" != "0+0" ] && break
  sleep 0.1
done
[ -n "$settings" ] || fail "the settings dialog did not open"
overlaps_board "$settings" && fail "the settings dialog ($settings) is under the board"
# Once the dialog has drawn (its area no longer shows what was there before it),
# the board must be whole above it. The board is raised in the program's next
# turn after the dialog is shown, which a loaded machine may delay.
dialog_drawn() {
  local changed
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$settings" +repage "$work/dialog-now.png"
  convert "$work/before.png" -crop "$settings" +repage "$work/dialog-before.png"
  changed=$(compare -metric AE "$work/dialog-now.png" "$work/dialog-before.png" null: 2>&1 || true)
  [ "${changed%.*}" -gt 500 ]
}
eventually dialog_drawn || fail "the settings dialog does not draw"
no_foreign() { foreign=$(foreign_pixels); [ "${foreign%.*}" -eq 0 ]; }
eventually no_foreign || fail "the settings dialog covers the board ($foreign pixels)"
echo "main window and settings dialog clear of the board, board whole: ok"
