#!/usr/bin/env bash
# End to end: the program on a real MQTT broker (mosquitto). A burst of 1,000
# laps: a subscriber gets every event once, in order, and the state the broker
# keeps is /state.json's. The broker stopped for 5 s in the middle of laps
# coming: counting never waits, and the events of the outage arrive
# afterwards, in order, none lost. Laps sent through the broker with repeated
# keys count once.
. "$(dirname "$0")/e2e-lib.sh" "$1"
. "$(dirname "$0")/broker-lib.sh"
python=$(command -v python3 || true)
[ -n "$python" ] || fail "python3 is needed"
port=$(free_port)
secret=operator-secret-0123456789
{
  board_config 4 400
  printf 'http=%d\njournal=journal.db\ncontrol=%s\n' "$port" "$secret"
  printf 'mqtt=127.0.0.1:%d\nmqtt_name=track-pc\nmqtt_laps=1\n' "$mq"
} > "$work/config.ini"
start_broker
mosquitto_sub -h 127.0.0.1 -p "$mq" -t zentrel/events -q 1 -c -i e2e-events > "$work/events" 2>"$work/sub.err" &
sub=$!
start_xvfb 1280x1024
start_program
eventually sh -c "curl -s http://127.0.0.1:$port/lines.json | grep -q 'connected'" ||
  fail "the broker's connection is not in /lines: $(curl -s "http://127.0.0.1:$port/lines.json")"
xdotool windowfocus --sync "$main"
xdotool key --window "$main" Return    # START
eventually sh -c "curl -s http://127.0.0.1:$port/state.json | grep -q '\"running\":true'" || fail "START"

# A burst of 1,000 laps.
"$python" "$repo/tests/e2e/broker_laps.py" "$port" "$secret" 1000 4 burst > "$work/burst"
[ "$(awk '$3 == 200' "$work/burst" | wc -l)" -eq 1000 ] || fail "not every lap of the burst was counted"
eventually sh -c "[ \$(grep -c '\"event\":\"lap\"' '$work/events') -ge 1000 ]" ||
  fail "the subscriber has $(grep -c '"event":"lap"' "$work/events") of the burst's 1000 laps"
[ "$(lap_seqs "$work/events" | tr '\n' ' ')" = "$(seq -s ' ' 1 1000) " ] ||
  fail "the subscriber's laps are not 1 to 1000 once each, in order: $(lap_seqs "$work/events" | head -5 | tr '\n' ' ')..."
[ "$(grep -c '"event":"start"' "$work/events")" -eq 1 ] || fail "START is not once among the events"
kept=$(mosquitto_sub -h 127.0.0.1 -p "$mq" -t zentrel/state -C 1 -W 10)
state=$(web_state "$port" | tr -d '\n')
[ "$kept" = "$state" ] || fail "the broker keeps a state that is not /state.json's:
$kept
$state"
echo "1000 laps: every event once, in order; the kept state is /state.json's"

# The broker stopped for 5 s while laps come, 40 a second.
"$python" "$repo/tests/e2e/broker_laps.py" "$port" "$secret" 400 4 outage 40 > "$work/outage" &
sender=$!
sleep 2
stop_broker
stopped=$(date +%s.%N)
eventually sh -c "curl -s http://127.0.0.1:$port/lines.json | grep -q 'away'" ||
  fail "the broker's absence is not in /lines"
sleep 5
back=$(date +%s.%N)
start_broker
wait "$sender" || fail "the laps' sender failed"
[ "$(awk '$3 == 200' "$work/outage" | wc -l)" -eq 400 ] || fail "not every lap of the outage was counted"
# Counting did not wait for the broker: the laps sent in the outage's first
# half were answered before the broker was back.
late=$(awk -v from="$stopped" -v to="$back" '$4 >= from && $4 <= from + (to - from) / 2 && $5 >= to' "$work/outage")
during=$(awk -v from="$stopped" -v to="$back" '$4 >= from && $4 <= from + (to - from) / 2' "$work/outage" | wc -l)
[ "$during" -gt 20 ] || fail "only $during laps came in the outage's first half"
[ -z "$late" ] || fail "laps waited for the broker: $(echo "$late" | head -3)"
eventually sh -c "[ \$(sed -nE 's/.*\"seq\":([0-9]+),\"event\":\"lap\".*/\1/p' '$work/events' | sort -un | wc -l) -ge 1400 ]" ||
  fail "after the outage the subscriber has $(lap_seqs "$work/events" | sort -un | wc -l) of 1400 laps"
[ "$(lap_seqs "$work/events" | first_seen | tr '\n' ' ')" = "$(seq -s ' ' 1 1400) " ] ||
  fail "the subscriber's laps are not 1 to 1400 in order after the outage"
repeats=$(( $(lap_seqs "$work/events" | wc -l) - 1400 ))
eventually sh -c "curl -s http://127.0.0.1:$port/lines.json | grep -q 'connected'" || fail "not connected again"
echo "the broker away for 5 s: $during laps counted meanwhile, all 1400 events after it in order ($repeats delivered again)"

# Laps through the broker, each key counted once however often it comes.
before=$(web_state "$port" | sed -E 's/.*"counts":\[([0-9]+),([0-9]+),.*/\1 \2/')
for lap in '{"team":1,"key":"gate-1"}' '{"team":1,"key":"gate-1"}' '{"team":2,"key":"gate-2"}' \
           '{"team":1,"key":"gate-1"}' '{"team":2,"key":"gate-2"}' '{"team":7,"key":"gate-3"}'; do
  mosquitto_pub -h 127.0.0.1 -p "$mq" -t zentrel/laps -q 1 -m "$lap"
done
read -r one two <<<"$before"
expected="$((one - 1)) $((two - 1))"
eventually sh -c "curl -s http://127.0.0.1:$port/state.json | grep -q '\"counts\":\[$((one - 1)),$((two - 1)),'" ||
  fail "laps through the broker: $(web_state "$port" | sed -E 's/.*"counts":\[([0-9]+),([0-9]+),.*/\1 \2/') after $before, not $expected"
sleep 1
now=$(web_state "$port" | sed -E 's/.*"counts":\[([0-9]+),([0-9]+),.*/\1 \2/')
[ "$now" = "$expected" ] || fail "a repeated key counted again: $now, not $expected"
curl -s "http://127.0.0.1:$port/laps.csv" | grep -q ',mqtt,.*mqtt:gate-1' ||
  fail "the lap log does not say the broker's lap and its key: $(curl -s "http://127.0.0.1:$port/laps.csv" | tail -2)"
echo "laps through the broker with repeated keys: each counted once"
kill "$sub" 2>/dev/null || true
stop_broker
