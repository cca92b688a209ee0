#!/usr/bin/env bash
# End to end: the real program takes laps from MIDI, through a JACK server of
# the test's own (the dummy driver: no sound hardware, as on CI) and a sender
# made with RtMidi: a pad's note and a foot switch's controller 64.
. "$(dirname "$0")/e2e-lib.sh" "$1"
sender=$2
command -v jackd >/dev/null || fail "jackd is missing (scripts/setup --for-tests installs jackd2)"
# The server's name belongs to the build folder (JACK keeps at most eight names
# on a machine; a name used again takes its old place).
export JACK_DEFAULT_SERVER="zentrel-e2e-$(pwd | cksum | cut -d' ' -f1)" JACK_NO_AUDIO_RESERVATION=1 \
  JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack=$!
sending=
# The program ends first, while the server it is a client of still runs, then
# the sender and the server.
finish() {
  local status=$?
  if [ -n "${app:-}" ]; then
    end_children "$app"
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  fi
  kill $sending 2>/dev/null || true
  kill "$jack" 2>/dev/null || true
  wait "$jack" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
mkfifo "$work/midi"
exec {midi}<>"$work/midi"
# JACK alone carries the MIDI here, for the sender and the program alike: the
# program looks for its input through ALSA's sequencer first, and a machine
# without one (no /dev/snd/seq, as in a container) leaves it to JACK.
jack_wait --wait --timeout 60 >"$work/jack_wait.out" 2>&1 ||
  fail "the JACK server did not start: $(cat "$work/jack_wait.out" "$work/jackd.log")"
"$sender" <"$work/midi" >"$work/sender.out" 2>"$work/sender.err" &
sending=$!
sender_ready() { grep -q ready "$work/sender.out"; }
for _ in $(seq 300); do
  sender_ready && break
  kill -0 "$sending" 2>/dev/null || break
  sleep 0.1
done
sender_ready || fail "the MIDI sender did not start: $(cat "$work/sender.err" "$work/jackd.log")"
# JACK renames a client whose name is taken (a sender of an earlier try that
# the server has not let go of yet): the lines name the port exactly.
jack_lsp >"$work/ports" 2>&1 || true
grep -qx 'zentrel-e2e-sender:pads' "$work/ports" ||
  fail "the sender's port is not zentrel-e2e-sender:pads; the server has: $(cat "$work/ports")"
# What a failure is down to when the sender or the server has gone.
cause() {
  kill -0 "$sending" 2>/dev/null || echo "the MIDI sender ended: $(cat "$work/sender.err")"
  kill -0 "$jack" 2>/dev/null || echo "the JACK server ended: $(cat "$work/jackd.log")"
  lines_of_program
}

start_xvfb 1280x1024
http=$(free_port)
{
  board_config 2 20
  printf 'gpi1=midi:zentrel-e2e-sender:pads/note:36\ngpi2=midi:zentrel-e2e-sender:pads/cc:64\nhttp=%d\n' "$http"
} > "$work/config.ini"
state() { web_state "$http"; }
# The program's own account of its lines (/lines.json): open, and their last event.
lines_of_program() { echo "the program's lines: $(web_get "$http" /lines.json 2>/dev/null)"; }
counts_are() { state 2>/dev/null | grep -q "\"counts\":\[$1,$2,"; }
send() { echo "$*" >&"$midi"; sleep 0.25; } # past the 200 ms guard

start_program
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are 20 20 || fail "START: $(state)"
sleep 0.3
send on 36
send off 36
eventually counts_are 19 20 || fail "a note: $(state); $(cause)"
send on 37                                      # another note: nobody's line
send cc 64 127                                  # the foot switch down ...
send cc 64 120                                  # ... still down
send cc 64 0                                    # ... and up: one lap
eventually counts_are 19 19 || fail "the foot switch: $(state); $(cause)"
sleep 0.5
counts_are 19 19 || fail "more laps than pressed: $(state)"

# The pad goes away during the run (unplugged, its program ended): its line is
# lost in /state.json and the title, the run goes on, and once the pad is back
# under its name it counts again, without a restart.
lost_is() { state 2>/dev/null | grep -q "\"lost\":\[$1\]"; }
title() { xdotool getwindowname "$main" 2>/dev/null; }
title_is() { [ "$(title)" = "$1" ]; }
opened_twice() { [ "$(grep -c ready "$work/sender.out")" -ge 2 ]; }
back() { state >"$work/state" 2>/dev/null && ! grep -q '"lost"' "$work/state"; }
echo close >&"$midi"
eventually lost_is "true,true,false,false,false,false" || fail "the pad went, its lines are not lost: $(state); the server has: $(jack_lsp 2>&1); $(cat "$work/sender.out" "$work/sender.err")"
eventually title_is "Zentrel - GPI line lost: team 1, 2" || fail "the title does not say so: $(title)"
web_get "$http" /lines.json | grep -q "lost (the device went away" ||
  fail "/lines.json does not say so: $(lines_of_program)"
echo open >&"$midi"
eventually opened_twice || fail "the sender did not open again: $(cat "$work/sender.err")"
jack_lsp >"$work/ports" 2>&1 || true
grep -qx 'zentrel-e2e-sender:pads' "$work/ports" ||
  fail "the sender's port came back under another name: $(cat "$work/ports")"
eventually back || fail "the pad is back, its lines are still lost: $(state); $(cause)"
title_is "Zentrel" || fail "the title still names a lost line: $(title)"
send on 36
send off 36
eventually counts_are 18 19 || fail "a note once the pad was back: $(state); $(cause)"
echo "ok: a note and a foot switch through JACK took a lap each; the pad unplugged was lost, and counted again once back"
