#!/usr/bin/env bash
# End to end with the real program: the bell lap and the finishing places on
# the board's pixels, each cue's sound through ALSA (its file output, counted
# by the files it writes) and its notice received by a listener nobody here
# wrote (oscdump, liblo-tools); then the results on the web view and from
# zentrel --results.
. "$(dirname "$0")/e2e-lib.sh" "$1"
command -v oscdump >/dev/null || fail "oscdump is missing (scripts/setup --for-tests installs liblo-tools)"
start_xvfb 1280x1024
http=$(free_port)
osc=$(free_port)
# A WAV file: mono, 8000 Hz, 16 bits, four samples.
printf 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x01\x00\x02\x00\x03\x00\x04\x00' > "$work/cue.wav"
printf 'pcm.!default { type file slave { pcm { type null } } file "%s/played.raw" format "raw" truncate false }\n' "$work" > "$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf
{
  board_config 2 3
  printf 'http=%d\njournal=journal.db\nlastlap=1\nlastlapcolor=#FFD000\nfinish=place\n' "$http"
  printf 'lastlapsound=cue.wav\nfinishsound=cue.wav\nnotify=osc:127.0.0.1:%d\n' "$osc"
} > "$work/config.ini"
oscdump -L "$osc" > "$work/notices.txt" 2>&1 &
listener=$!
trap 'end_children "${app:-}" "$listener"; stop_xvfb; [ -n "${KEEP_E2E:-}" ] && cp -r "$work" /tmp/e2e-kept; rm -rf "$work"' EXIT
state() { web_state "$http"; }
counts_are() { state 2>/dev/null | grep -q "\"counts\":\[$1,$2,"; }
# board_has COLOUR: the board on the screen has pixels of exactly that colour.
board_has() {
  shot board 208x104+0+0
  # Into a file first: grep -q leaving at the first match would cut convert
  # off mid-list, and under pipefail its broken pipe fails the check.
  convert "$work/board.png" -format %c histogram:info:- >"$work/colours.txt"
  grep -qi "#$1" "$work/colours.txt"
}
# What the board shows, for a failure's message: its colours, most first.
board_colours() {
  convert "$work/board.png" -format %c histogram:info:- | sort -rn | head -4 | tr -s ' \n' ' '
}
played() { find "$work" -maxdepth 1 -name 'played.raw*' | wc -l; }
key() { xdotool windowfocus --sync "$main" key "$1"; }

start_program
key Return                                      # START
eventually counts_are 3 3 || fail "START: $(state)"
key 1
key 1                                           # team 1 starts its last lap
eventually counts_are 1 3 || fail "two laps: $(state)"
eventually board_has FFD000 || fail "no bell-lap colour on the board: $(board_colours); $(state)"
key 1                                           # and finishes first
eventually counts_are 0 3 || fail "the finish: $(state)"
eventually board_has 00FF00 || fail "no place in the finish colour on the board: $(board_colours); $(state)"
board_has FFD000 && fail "the bell-lap colour stayed after the finish"
for _ in 1 2 3; do key 2; sleep 0.1; done       # team 2 finishes second
eventually counts_are 0 0 || fail "team 2: $(state)"
expected='/zentrel/lastlap i 1
/zentrel/finish ii 1 1
/zentrel/lastlap i 2
/zentrel/finish ii 2 2'
notices() { sed 's/^[0-9a-f.]* //' "$work/notices.txt"; }
eventually test "$(notices)" = "$expected" || fail "the notices: $(notices)"
eventually test "$(played)" = 4 || fail "$(played) sounds played, not 4"
state | grep -q '"results":\[{"team":1,"place":1,"laps":3,' || fail "results: $(state)"
curl -sf "http://127.0.0.1:$http/results" | grep -q '<title>Zentrel: results</title>' \
  || fail "no results page"
xdotool windowfocus --sync "$main"
click_start_stop                                # STOP
eventually counts_are 0 0
results=$("$work/zentrel" --results)
echo "$results" | grep -q '^1,1,3,' && echo "$results" | grep -q '^2,2,3,' \
  || fail "zentrel --results: $results"
sleep 0.5
test "$(played)" = 4 || fail "a sound played more than once"
echo "ok: the bell lap and places on the board, a sound and a notice per cue, the results"
