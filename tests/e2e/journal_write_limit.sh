#!/usr/bin/env bash
# End to end: the journal runs out of room during a run (a file-size limit
# stands in for a full disk) while keys take laps. The program says so once,
# on the notice line and in /health, not in a box, goes on counting (udp
# pulses), and STOP ends the run; the next start offers nothing to resume,
# since the run the journal has misses the laps that came after the failure,
# and shows it for what it is.
. "$(dirname "$0")/e2e-lib.sh" "$1"
start_xvfb 1280x1024
port=$(free_port)
http=$(free_port)
{
  board_config 2 5000 0 40
  printf 'gpi2=udp:%d/lane2\nhttp=%d\njournal=journal.sqlite\n' "$port" "$http"
} > "$work/config.ini"

state() { web_state "$http"; }
team() { state 2>/dev/null | sed -E 's/.*"counts":\[([0-9]+),([0-9]+),.*/\1 \2/' | cut -d' ' -f"$1"; }
team_is() { [ "$(team "$1")" = "$2" ]; }  # TEAM COUNT (for eventually: asked anew each time)

# Files of at most 40 KiB: the journal's shared memory takes 32 of them, its
# events the rest. A write past the limit fails (the signal it would raise is
# ignored, as a full disk raises none).
bash -c "trap '' XFSZ; ulimit -f 40; exec '$work/zentrel'" 2>"$work/stderr.txt" &
app=$!
main=$(window_of "$app" Zentrel)
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowfocus --sync "$main" key Return   # START
eventually team_is 1 5000 || fail "START: $(state)"

# Laps until the journal says it can't be written: on the notice line, during
# a run never in a box (a box would take the team keys).
told() { web_get "$http" /lines.json | grep -q '"cause":"journal","level":"error"'; }
for round in $(seq 40); do
  # shellcheck disable=SC2046
  xdotool key --delay 1 --window "$main" $(printf '1 %.0s' $(seq 100))
  sleep 0.3
  told && break
done
eventually told || fail "the journal never filled: $(ls -l "$work"/journal.sqlite*)"
[ -z "$(xdotool search --all --onlyvisible --pid "$app" --name '^Zentrel journal$' 2>/dev/null)" ] ||
  fail "a box came up during the run"
web_get -i "$http" /health | grep -q '^HTTP/1.[01] 503' || fail "/health does not say the journal stopped: $(web_get -i "$http" /health)"

# Counting goes on without the journal: two udp pulses.
for _ in 1 2; do
  sleep 0.35
  printf 'lane2' > "/dev/udp/127.0.0.1/$port"
done
eventually team_is 2 4998 || fail "udp pulses after the failure: $(state)"

xdotool windowfocus --sync "$main"
click_start_stop                                 # STOP
stopped() { state | grep -q '"running":false'; }
eventually stopped || fail "STOP: $(state)"
kill "$app"; wait "$app" 2>/dev/null || true

# The next start (without the limit) offers nothing to resume: it shows the
# failed run for what it is (the board's counts at STOP, laps missing) and
# asks nothing; its main window comes once that is read.
"$work/zentrel" 2>>"$work/stderr.txt" &
app=$!
box=$(window_of "$app" "Zentrel journal")
[ -n "$box" ] || fail "the next start did not show the failed run"
grep -q 'Laps counted after that may be missing from it' "$work/stderr.txt" ||
  fail "the failed run is not shown for what it is: $(cat "$work/stderr.txt")"
grep -A3 'The board showed at STOP:' "$work/stderr.txt" | grep -q '^Team 2: 4998$' ||
  fail "the board's counts at STOP are not shown: $(cat "$work/stderr.txt")"
grep -q 'Resume' "$work/stderr.txt" && fail "a run that was stopped is offered for resuming"
answer_box "$app" "Zentrel journal" || fail "the box about the failed run did not close"
main=$(window_of "$app" Zentrel)
[ -n "$main" ] || fail "no main window after the failed run was shown"
# Once shown, it is the journal's: the start after that says nothing of it.
kill "$app"; wait "$app" 2>/dev/null || true
"$work/zentrel" 2>/dev/null &
app=$!
main=$(window_of "$app" Zentrel)
[ -n "$main" ] || fail "the program asked something before its window at the third start"
[ -z "$(xdotool search --all --onlyvisible --pid "$app" --name '^Zentrel journal$' 2>/dev/null)" ] ||
  fail "a question or box about the journal came at the third start"
echo "ok: the journal filled after laps; counting went on; the failed run was shown, not offered"
