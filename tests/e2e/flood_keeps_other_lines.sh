#!/usr/bin/env bash
# End to end with the real program and its real sockets: a flood of events on one
# line of a udp port (up to 200,000 datagrams a second) loses no pulse of another
# line on the same port. Team 1 counts the pulsed line and is on the board; the
# flooded line belongs to team 2, which is not shown (one team in use).
. "$(dirname "$0")/e2e-lib.sh" "$1"
flood=$2
port=$(free_port)
{
  printf 'x0=0\ny0=0\nteam=1\nloop=9\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=80\ncolor%d=#FFFFFF\n' "$i" "$i"; done
  printf 'key1=49\nkey2=0\nkey3=0\nkey4=0\nkey5=0\nkey6=0\n'
  printf 'gpi1=udp:%d/pulsed\ngpi2=udp:%d/flooded\n' "$port" "$port"
} > "$work/config.ini"

start_xvfb 1280x1024
start_program
xdotool windowfocus --sync "$main"

xdotool key Return                    # START: 9
sleep 0.5
read -r floods pulses < <("$flood" "$port" 200000 2.5 flooded pulsed 400)
settled_shot flooded 208x104+0+0 || fail "the board does not settle after the flood"
echo "sent $floods flood events and $pulses pulses"

click_start_stop                       # STOP (a click: Enter ends no run)
xdotool key Return                     # START, the focus back on it: 9 again
sleep 0.3
for _ in $(seq "$pulses"); do xdotool key 1; sleep 0.05; done
settled_shot reference 208x104+0+0 || fail "the board does not settle"
same flooded reference ||
  fail "the board after $pulses pulses among $floods flood events differs from $pulses laps by key"
echo "no pulse lost in a flood on the same port: ok"
