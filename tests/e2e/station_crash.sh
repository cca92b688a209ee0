#!/usr/bin/env bash
# End to end: the program killed (SIGKILL) in the middle of a burst of lap
# stations' taps, each sent again with its Idempotency-Key until answered, as
# the stations' pages do. Restarted, the run resumed: every tap has counted,
# none twice, also of those whose answers were lost before the kill and that
# are sent again after it.
. "$(dirname "$0")/e2e-lib.sh" "$1"
python=$(command -v python3 || true)
[ -n "$python" ] || fail "python3 is needed"
port=$(free_port)
{
  board_config 4 99
  printf 'http=%d\njournal=journal.db\ncontrol=operator-secret-0123456789\n' "$port"
  for i in 1 2 3 4; do printf 'station%d=s%d:station-%d-secret-0123456789:%d\n' "$i" "$i" "$i" "$i"; done
} > "$work/config.ini"
start_xvfb 1280x1024
start_program
xdotool windowfocus --sync "$main"
xdotool key --window "$main" Return    # START
eventually sh -c "curl -s http://127.0.0.1:$port/state.json | grep -q '\"running\":true'" ||
  fail "START"

taps=60
stations=""
for i in 1 2 3 4; do stations+=" s$i:station-$i-secret-0123456789:$i"; done
: > "$work/progress"
PORT=$port TAPS=$taps STATIONS=$stations PROGRESS=$work/progress \
  "$python" "$repo/tests/e2e/station_burst.py" > "$work/answers" &
sender=$!
# The kill comes when about half of the taps answered at once are: the taps
# whose answers were lost before it are sent again after the restart.
until [ "$(stat -c %s "$work/progress")" -ge 80 ]; do sleep 0.02; done
kill -9 "$app"
wait "$app" 2>/dev/null || true
echo "killed after $(stat -c %s "$work/progress") answers"
start_resumed
wait "$sender" || fail "the stations' sender failed"

total=$((4 * taps))
[ "$(wc -l < "$work/answers")" -eq "$total" ] || fail "not every tap was answered"
refused=$(awk '$4 != 200' "$work/answers")
[ -z "$refused" ] || fail "taps refused: $(echo "$refused" | head -3)"
state=$(curl -s "http://127.0.0.1:$port/state.json")
counts=$(echo "$state" | sed -E 's/.*"counts":\[([0-9]+),([0-9]+),([0-9]+),([0-9]+),.*/\1 \2 \3 \4/')
[ "$counts" = "$((99 - taps)) $((99 - taps)) $((99 - taps)) $((99 - taps))" ] ||
  fail "after the kill the counts are $counts, not $((99 - taps)) each: a tap lost or counted twice"
curl -s "http://127.0.0.1:$port/laps.csv" > "$work/laps.csv"
laps=$(grep -c ',-1,.*station s' "$work/laps.csv" || true)
[ "$laps" -eq "$total" ] || fail "the lap log has $laps station laps, not $total"
# Each lap has its tap's key in the log's key column, each key once.
keys=$(awk -F, 'NR > 1 && $7 != "" {print $7}' "$work/laps.csv" | sort -u | wc -l)
[ "$keys" -eq "$total" ] || fail "the lap log has $keys keys, not $total: $(sed -n 2p "$work/laps.csv")"
# Each answer names its own event: no two taps answered with the same one.
dupes=$(sed -nE 's/.*"event":\{"number":([0-9]+).*/\1/p' "$work/answers" | sort | uniq -d | head -3)
[ -z "$dupes" ] || fail "two taps answered with the same event: $dupes"
echo "a kill in a burst of station taps: ok"
