#!/usr/bin/env bash
# End to end: with globalkeys=1 a team key counts during a run while another
# program (xev) has the focus, and that program does not get it; a key that is
# no team key still goes to that program, and after STOP the team key is
# that program's again.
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
echo "ok: a team key counted while another program had the focus, and was its again after STOP"
