#!/usr/bin/env bash
# End to end: marshals' phones as lap stations. Headless Chromium, in a phone's
# viewport with touch input, opens two stations' pages and taps; every tap
# counts exactly once whatever happens between the phone and the program (the
# program stopped with SIGSTOP while a tap is in flight, an answer cut off, 50
# taps made while it can't be reached, a reload with taps queued, an old tab
# after STOP and START). The scenario itself is station_page.py.
. "$(dirname "$0")/e2e-lib.sh" "$1"
browser=$(command -v chromium || true)
[ -n "$browser" ] || fail "chromium is needed"
python=$(command -v python3 || true)
[ -n "$python" ] || fail "python3 is needed"
port=$(free_port)
{
  board_config 4 99
  printf 'http=%d\njournal=journal.db\ncontrol=operator-secret-0123456789\ncontrol_stop=1\n' "$port"
  printf 'station1=north:north-marshal-0123456789:1,2\nstation2=south:south-marshal-0123456789:3,4\n'
} > "$work/config.ini"
start_xvfb 1280x1024
start_program
eventually web_state "$port" >/dev/null || fail "the web view does not answer"
PORT=$port APP=$app WORK=$work BROWSER=$browser \
  "$python" "$repo/tests/e2e/station_page.py" || fail "the station pages' scenario failed"
kill -0 "$app" || fail "the program is gone"
echo "station pages: ok"
