#!/usr/bin/env bash
# End to end: the X server dies during a run (a crashed session, a lost remote
# display). The program ends with exit code 1, its laps are in the journal, and
# the next start, on a new display, offers the run and resumes it with them.
. "$(dirname "$0")/e2e-lib.sh" "$1"
http=$(free_port)
{
  board_config 2 30
  printf 'http=%d\njournal=journal.sqlite\n' "$http"
} > "$work/config.ini"
state() { web_state "$http"; }
counts_are() { state 2>/dev/null | grep -q "\"counts\":\[$1,"; }

start_xvfb 1280x1024
start_program
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are 30,30 || fail "START: $(state)"
xdotool key --window "$main" 1 1 2
eventually counts_are 28,29 || fail "laps: $(state)"

stop_xvfb
set +e
timeout 30 tail --pid="$app" -f /dev/null
wait "$app"
status=$?
set -e
[ "$status" = 1 ] || fail "the program ended with $status when its display went away (expected 1)"

start_xvfb 1280x1024
"$work/zentrel" 2>"$work/stderr.txt" &
app=$!
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel journal$' | head -1 || true)
[ -n "$box" ] || fail "the run was not offered after the display went away"
xdotool windowfocus --sync "$box" key Return 2>/dev/null || true   # Yes
eventually counts_are 28,29 || fail "the resumed run: $(state)"
state | grep -q '"running":true' || fail "the resumed run is not running: $(state)"
echo "ok: the display went away (exit 1); the next start resumed the run with its laps"
