#!/usr/bin/env bash
# End to end: what the operator is told during a run costs no lap. A PC
# without sound output: --check-config and the start say so; at the bell lap
# the sound fails and a notice comes on the main window's line, not a box, and
# every team key pressed meanwhile counts, on the board too. A team key pressed
# while the About box is open counts; the lap stations' links window takes no
# focus, under a window manager too. A second copy
# started during the run leaves the running one the keyboard. After a kill, the
# restart's question to resume is readable: no board or mirror window over it
# (the board at 100,100, a big mirror over the screen's centre), without a
# window manager and under openbox.
. "$(dirname "$0")/e2e-lib.sh" "$1"
command -v openbox >/dev/null || fail "openbox is needed (scripts/setup --for-tests installs it)"
start_xvfb 1280x1024
http=$(free_port)
# A WAV file: mono, 8000 Hz, 16 bits, four samples.
printf 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x01\x00\x02\x00\x03\x00\x04\x00' > "$work/bell.wav"
# No sound output: ALSA's default is a card that is not there.
printf 'pcm.!default { type hw card 31 }\n' > "$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf
{
  board_config 2 3 | sed 's/^x0=0$/x0=100/; s/^y0=0$/y0=100/'
  printf 'http=%d\njournal=journal.db\nlastlap=1\nlastlapcolor=#FFD000\nlastlapsound=bell.wav\n' "$http"
  printf 'copyX1=340\ncopyY1=300\ncopyS1=3\n'
} > "$work/config.ini"
trap 'end_children "${app:-}" "${copy:-}" "${wm:-}"; stop_xvfb; [ -n "${KEEP_E2E:-}" ] && cp -r "$work" /tmp/e2e-kept; rm -rf "$work"' EXIT

"$work/zentrel" --check-config > "$work/check.txt" 2>&1 || true
grep -q "warning: lastlapsound=bell.wav: can't be played now (no sound output" "$work/check.txt" ||
  fail "--check-config does not name the sound output that can't play: $(cat "$work/check.txt")"

state() { web_state "$http"; }
counts_are() { state 2>/dev/null | grep -q "\"counts\":\[$1,$2,"; }
lines() { web_get "$http" /lines.json; }
# box_up CAPTION: a window of that name is on the display.
box_up() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# clear_of_boards WINDOW WHAT: neither the board nor the mirror is over it.
clear_of_boards() {
  local x y w h
  read -r x y w h < <(geometry "$1")
  overlaps "$x" "$y" "$w" "$h" 100 100 208 104 && fail "$2 ($x,$y ${w}x$h) is under the board"
  overlaps "$x" "$y" "$w" "$h" 340 300 624 312 && fail "$2 ($x,$y ${w}x$h) is under the mirror"
  return 0
}
board_has() {
  shot board 208x104+100+100
  # Into a file first: grep -q leaving at the first match would cut convert
  # off mid-list, and under pipefail its broken pipe fails the check.
  convert "$work/board.png" -format %c histogram:info:- >"$work/colours.txt"
  grep -qi "#$1" "$work/colours.txt"
}

# The start says it too (a box between runs, clear of the boards).
start_program
findings=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel config file$' | head -1 || true)
[ -n "$findings" ] || fail "the start did not say that the sound can't be played"
clear_of_boards "$findings" "the start's findings"
xdotool windowfocus --sync "$findings" key Return
gone() { ! box_up "Zentrel config file"; }
eventually gone || fail "the findings box did not close"
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are 3 3 || fail "START: $(state)"

# A second copy started during the run (a double-click on the icon): its box
# is clear of the boards and the running copy keeps the keyboard.
focus_is_main() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]; }
eventually focus_is_main || fail "the main window does not have the focus"
"$work/zentrel" 2>/dev/null &
copy=$!
copybox=$(window_of "$copy" Zentrel)
[ -n "$copybox" ] || fail "the second copy showed no box"
placed() { clear_of_boards "$copybox" "the second copy's box" 2>/dev/null; }
eventually placed || clear_of_boards "$copybox" "the second copy's box"
sleep 0.5
focus_is_main || fail "the second copy's box took the focus ($(xdotool getwindowfocus) is not $main; the box is $copybox; $(xwininfo -id $(xdotool getwindowfocus) | head -3 | tr "\n" " "))"
xdotool key 2
eventually counts_are 3 2 || fail "a team key while the second copy's box is up: $(state)"
kill "$copy"
wait "$copy" 2>/dev/null || true

# The About box, opened from the window's menu during the run: a team key
# pressed while it has the focus counts, and the box stays.
xdotool mousemove --window "$main" 5 5 click 3
sleep 0.5
xdotool key Down Return
about=$(timeout 30 xdotool search --sync --onlyvisible --name '^About Zentrel$' | head -1 || true)
[ -n "$about" ] || fail "the window menu did not open the About box"
about_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$about" ]; }
eventually about_has_focus || fail "the About box does not have the focus"
xdotool key 2
eventually counts_are 3 1 || fail "a team key while the About box is open: $(state)"
box_up "About Zentrel" || fail "a team key closed the About box"
xdotool key Return
about_gone() { ! box_up "About Zentrel"; }
eventually about_gone || fail "the About box did not close"

# The bell lap: its sound fails during the run.
xdotool key 1 key 1
eventually counts_are 1 1 || fail "two laps: $(state)"
told() { lines | grep -q '"cause":"cues","level":"warning","text":"The sound [^"]*bell.wav can'"'"'t be played'; }
eventually told || fail "no notice of the sound: $(lines)"
box_up "Zentrel last lap and finish" && fail "a box came up during the run"
# Every key pressed while the notice shows counts, wherever the focus went.
xdotool key 1 key 2
eventually counts_are 0 0 || fail "keys pressed while the notice shows: $(state)"
eventually board_has FFFFFF || fail "the board does not show the counts"
board_has FFD000 && fail "the board still shows the bell lap"
box_up "Zentrel last lap and finish" && fail "a box came up during the run"
lines | grep -q '"open":true' || fail "the notice is not open: $(lines)"

# A crash, then the restart's question: readable with and without a window
# manager.
for manager in none openbox; do
  kill -9 "$app"
  wait "$app" 2>/dev/null || true
  if [ "$manager" = openbox ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    sleep 1
  fi
  "$work/zentrel" &
  app=$!
  box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel journal$' | head -1 || true)
  [ -n "$box" ] || fail "no question to resume after a kill ($manager)"
  windows_at 208x104+100+100 624x312+340+300 || fail "the board is not up with the question: $(windows_on_display)"
  # Placed once it is mapped and has its size.
  placed() { clear_of_boards "$box" "the question to resume ($manager)" 2>/dev/null; }
  eventually placed || clear_of_boards "$box" "the question to resume ($manager)"
  xdotool windowfocus --sync "$box" key Return   # Yes
  eventually counts_are 0 0 || fail "the run was not resumed ($manager): $(state)"
done

# With the window manager: the lap stations' links, opened from the window's
# menu during the run, show in a window that does not take the focus from the
# main window, where the team keys count.
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel$' | head -1 || true)
[ -n "$main" ] || fail "no main window after the resume"
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 5 5 click 3
sleep 0.5
xdotool key Down Down Return
links=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel lap stations$' | head -1 || true)
[ -n "$links" ] || fail "the window menu did not open the lap stations' links"
sleep 0.5
[ "$(xdotool getwindowfocus)" = "$main" ] ||
  fail "the lap stations' links took the focus ($(xdotool getwindowfocus), the window is $links)"
echo "told without losing laps: ok"
