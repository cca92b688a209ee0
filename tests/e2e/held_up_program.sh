#!/usr/bin/env bash
# End to end: the whole program is stopped (SIGSTOP, as a frozen or swapped-out
# PC holds it) for a second and a half while five udp pulses arrive 250 ms
# apart. Once it goes on, every one of them counts: each keeps the time the
# kernel received it, so the 200 ms guard sees them 250 ms apart.
. "$(dirname "$0")/e2e-lib.sh" "$1"
start_xvfb 1280x1024
port=$(free_port)
http=$(free_port)
{
  board_config 1 20
  printf 'gpi1=udp:%d/lane1\nhttp=%d\n' "$port" "$http"
} > "$work/config.ini"
state() { web_state "$http"; }
count_is() { state 2>/dev/null | grep -q "\"counts\":\[$1,"; }

start_program
xdotool windowfocus --sync "$main" key Return   # START
eventually count_is 20 || fail "START: $(state)"
sleep 0.3                                       # past the guard of the start
kill -STOP "$app"
for _ in 1 2 3 4 5; do
  printf 'lane1' > "/dev/udp/127.0.0.1/$port"
  sleep 0.25
done
sleep 0.3
kill -CONT "$app"
eventually count_is 15 || fail "after the stop: $(state) (5 pulses arrived 250 ms apart)"
sleep 0.5
count_is 15 || fail "more than five laps: $(state)"
echo "ok: five pulses that came while the program was stopped counted five laps"
