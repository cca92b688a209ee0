#!/usr/bin/env bash
# End to end: notify= names a host whose name server never answers (a lookup
# that hangs, made by a preloaded getaddrinfo; the machine's own resolver is
# not touched). The main window and the board come up all the same, laps and
# cues of a run count while the lookup waits, and the program closes. A host
# that is not found is told once, in a box between runs, and the program goes
# on.
. "$(dirname "$0")/e2e-lib.sh" "$1"
shim=$2
start_xvfb 1280x1024
http=$(free_port)
{
  board_config 2 5
  printf 'lastlap=1\nnotify=osc:cues.hang.invalid:9000\nhttp=%d\n' "$http"
} > "$work/config.ini"
state() { web_state "$http"; }
counts_are() { state 2>/dev/null | grep -q "\"counts\":\[$1,$2,"; }
key() { xdotool windowfocus --sync "$main" key "$1"; sleep 0.25; } # past the guard
export LOOKUP_SHIM_ASKED=$work/asked
# The sanitizer build's runtime would refuse to come after the shim.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
asked() { grep -qx "$1" "$work/asked" 2>/dev/null; }

export LD_PRELOAD=$shim
start_program
unset LD_PRELOAD
eventually asked cues.hang.invalid || fail "the host was not looked up"
# The lookup still hangs (it never returns): the window is up regardless.
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are 5 5 || fail "START while the lookup hangs: $(state)"
for _ in 1 2 3 4; do key 1; done                # team 1's bell lap: a cue that waits
eventually counts_are 1 5 || fail "laps while the lookup hangs: $(state)"
key 1                                           # and its finish
eventually counts_are 0 5 || fail "the finish while the lookup hangs: $(state)"
click_start_stop
stopped() { state 2>/dev/null | grep -q '"running":false'; }
eventually stopped || fail "STOP: $(state)"
# Ended as a desktop ends it (SIGTERM) while the lookup still hangs.
kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end while its lookup hangs"
set +e
wait "$app"
status=$?
set -e
app=""
[ "$status" -eq 0 ] || fail "the program ended with $status while its lookup hangs"

# A host that no name server knows: told once, in a box (no run yet), and
# the program goes on.
sed -i 's/cues.hang.invalid/cues.fail.invalid/' "$work/config.ini"
rm -f "$work/asked"
LD_PRELOAD=$shim "$work/zentrel" 2>"$work/stderr.txt" &
app=$!
eventually asked cues.fail.invalid || fail "the second host was not looked up"
[ -n "$(window_of "$app" "Zentrel last lap and finish")" ] ||
  fail "no box for the host that is not found: $(cat "$work/stderr.txt")"
grep -q "notify=osc:cues.fail.invalid:9000: the host \"cues.fail.invalid\" can't be found" \
  "$work/stderr.txt" || fail "the error output does not say why: $(cat "$work/stderr.txt")"
answer_box "$app" "Zentrel last lap and finish" || fail "the box did not close"
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel$' | head -1 || true)
[ -n "$main" ] || fail "no main window after the box"
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are 5 5 || fail "START after the box: $(state)"
[ "$(grep -c "can't be found" "$work/stderr.txt")" -eq 1 ] || fail "told more than once: $(cat "$work/stderr.txt")"
echo "ok: a lookup that hangs holds up neither the start, the laps nor the end; a host not found is told once"
