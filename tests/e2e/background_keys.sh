#!/usr/bin/env bash
# End to end: with globalkeys=1 a team key counts during a run while another
# program (xev) has the focus, and that program does not get it; a key that is
# no team key still goes to that program, and after STOP the team key is
# that program's again. A team key that another program holds takes no lap,
# and the notice at START says so.
. "$(dirname "$0")/e2e-lib.sh" "$1"
command -v xev >/dev/null || fail "xev is missing (x11-utils)"
start_xvfb 1280x1024
http=$(free_port)
{
  board_config 2 20
  printf 'globalkeys=1\nhttp=%d\n' "$http"
} > "$work/config.ini"
state() { web_state "$http"; }
counts_are() { state 2>/dev/null | grep -q "\"counts\":\[$1,$2,"; }

start_program
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are 20 20 || fail "START: $(state)"

xev -geometry 300x200+700+500 >"$work/xev.out" 2>&1 &
other=$!
trap 'kill "$other" 2>/dev/null; end_children "${app:-}"; stop_xvfb; rm -rf "$work"' EXIT
xev_window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Event Tester$' | head -1 || true)
[ -n "$xev_window" ] || fail "xev did not show its window"
xdotool windowfocus --sync "$xev_window"
sleep 0.3
xdotool key 1 x
eventually counts_are 19 20 || fail "team key 1 while xev has the focus: $(state)"
eventually grep -q 'keysym 0x78, x' "$work/xev.out" || fail "the other program did not get x"
grep -q 'keysym 0x31, 1' "$work/xev.out" && fail "the other program got the team key too"

xdotool windowfocus --sync "$main"
click_start_stop                                 # STOP
eventually grep -q '"running":false' <(state) || fail "STOP: $(state)"
xdotool windowfocus --sync "$xev_window"
sleep 0.3
xdotool key 1
eventually grep -q 'keysym 0x31, 1' "$work/xev.out" || fail "after STOP key 1 stayed taken"

# Another program holds a team key (a second Zentrel on its own config.ini, in
# a run with globalkeys=1 and "2" as its team 1's key): at START the notice
# says that key takes no laps here, and it takes none, whichever window has
# the focus; the other program gets it.
mkdir "$work/other"
cp "$work/zentrel" "$work/other/zentrel"
other_http=$(free_port)
{
  board_config 1 30 400 | sed 's/^key1=49$/key1=50/'
  printf 'globalkeys=1\nhttp=%d\n' "$other_http"
} > "$work/other/config.ini"
"$work/other/zentrel" 2>/dev/null &
holder=$!
trap 'kill "$other" 2>/dev/null; end_children "${app:-}" "$holder"; stop_xvfb; rm -rf "$work"' EXIT
holder_main=$(window_of "$holder" Zentrel)
[ -n "$holder_main" ] || fail "the other program's window did not appear"
xdotool windowfocus --sync "$holder_main" key Return   # its START: it takes key 2
holder_running() { web_state "$other_http" 2>/dev/null | grep -q '"running":true,"teams":1,"loops":30,"counts":\[30,'; }
eventually holder_running || fail "the other program did not start: $(web_state "$other_http")"
xdotool windowfocus --sync "$main" key Return          # START here
eventually counts_are 20 20 || fail "START with key 2 held elsewhere: $(state)"
lines() { web_get "$http" /lines.json; }
told() { lines | grep -q '"cause":"keys","level":"warning","text":"Another program holds these team keys, so they take no laps in Zentrel: 2\.'; }
eventually told || fail "the notice does not name key 2: $(lines)"
xdotool key 2 1 2
eventually counts_are 19 20 || fail "key 1 here: $(state)"
holder_took() { web_state "$other_http" 2>/dev/null | grep -q '"counts":\[28,'; }
eventually holder_took || fail "the other program did not get key 2: $(web_state "$other_http")"
counts_are 19 20 || fail "key 2, held elsewhere, took a lap here: $(state)"
echo "ok: a team key counted while another program had the focus, and was its again after STOP; a key another program holds takes no lap and the notice says so"
