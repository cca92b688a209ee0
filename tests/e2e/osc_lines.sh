#!/usr/bin/env bash
# End to end with the real program and an OSC sender nobody here wrote
# (oscsend, liblo-tools): pulses, a tablet button's press and release, another
# address on the same port, wrong argument types, a 64 KB message and garbage;
# then a flood on one address (OSC messages made by liblo) that loses no pulse
# of another: 100,000 messages a second, or ZENTREL_OSC_FLOOD (the Windows
# program under Wine, whose sockets read fewer).
. "$(dirname "$0")/e2e-lib.sh" "$1"
flood=$2
command -v oscsend >/dev/null || fail "oscsend is missing (scripts/setup --for-tests installs liblo-tools)"
start_xvfb 1280x1024
port=$(free_port)
http=$(free_port)
{
  board_config 2 20
  printf 'gpi1=osc:%d/lane/1\ngpi2=osc:%d/lane/2\nhttp=%d\n' "$port" "$port" "$http"
} > "$work/config.ini"
state() { web_state "$http"; }
counts_are() { state 2>/dev/null | grep -q "\"counts\":\[$1,$2,"; }
send() { oscsend 127.0.0.1 "$port" "$@"; sleep 0.25; } # past the 200 ms guard

start_program
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are 20 20 || fail "START: $(state)"
sleep 0.3
send /lane/1
eventually counts_are 19 20 || fail "a pulse: $(state)"
send /lane/1 f 1.0                              # press ...
send /lane/1 f 0.0                              # ... and release: one lap
eventually counts_are 18 20 || fail "a press and release: $(state)"
send /lane/2 i 1
eventually counts_are 18 19 || fail "the other address: $(state)"
send /lane/1 s press                            # a string means nothing
send /lane/1 d 0                                # an opening: laps are on closing
send /lane/3 T                                  # nobody's address
oscsend 127.0.0.1 "$port" /lane/1 s "$(head -c 65000 /dev/zero | tr '\0' a)" || true
printf 'garbage\n' > "/dev/udp/127.0.0.1/$port"
sleep 0.5
counts_are 18 19 || fail "something that is no lap counted: $(state)"
send /lane/1 T
eventually counts_are 17 19 || fail "the line after junk: $(state)"

# A flood of closings on /lane/2 with a pulse on /lane/1 every 400 ms.
read -r floods pulses < <("$flood" "$port" "${ZENTREL_OSC_FLOOD:-100000}" 2.5 /lane/2 /lane/1 400 osc)
echo "sent $floods flood messages and $pulses pulses"
expected=$((17 - pulses))
eventually counts_are "$expected" '[0-9-]*' || fail "$pulses pulses among $floods: $(state)"
sleep 0.5
counts_are "$expected" '[0-9-]*' || fail "more laps than pulses: $(state)"
echo "ok: osc lines count pulses, presses and addresses, and a flood loses no pulse"
