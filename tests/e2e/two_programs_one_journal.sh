#!/usr/bin/env bash
# End to end: two Zentrels with config files of their own and one journal. The
# second is refused the journal (its box and --check-config name the first
# one's process), asks nothing about the first one's live run and counts
# without a journal; the first one is then killed with SIGKILL, and its next
# start offers its run with the laps it had taken.
. "$(dirname "$0")/e2e-lib.sh" "$1"
start_xvfb 1280x1024
journal=$work/shared/journal.sqlite
mkdir -p "$work/a" "$work/b"
for side in a b; do
  cp "$work/zentrel" "$work/$side/zentrel"
  http=$(free_port)
  echo "$http" > "$work/$side/port"
  {
    board_config 2 30 "$([ $side = a ] && echo 0 || echo 400)"
    printf 'http=%d\njournal=%s\n' "$http" "$journal"
  } > "$work/$side/config.ini"
done

state() { web_state "$(cat "$work/$1/port")"; }  # side: its /state.json
counts_are() { state "$1" 2>/dev/null | grep -q "\"counts\":\[$2,"; }
main_of() { window_of "$1" Zentrel; }

"$work/a/zentrel" 2>"$work/a.err" &
app=$!
a=$app
main=$(main_of "$a")
[ -n "$main" ] || fail "the first program's window did not appear"
xdotool windowfocus --sync "$main" key Return   # START
eventually counts_are a 30,30 || fail "START: $(state a)"
xdotool key --window "$main" 1 1 2
eventually counts_are a 28,29 || fail "laps: $(state a)"

# The config check of the second one's file names the first one.
set +e
"$work/b/zentrel" --check-config > "$work/check.txt" 2>&1
set -e
grep -q "it is in use by Zentrel, process $a" "$work/check.txt" ||
  fail "--check-config does not name the journal's holder: $(grep -i journal "$work/check.txt")"

"$work/b/zentrel" 2>"$work/b.err" &
b=$!
mainb=$(main_of "$b")
# No question came first: the main window is up, with the journal's box over it.
[ -n "$mainb" ] || fail "the second program asked something before its window: $(cat "$work/b.err")"
box=$(window_of "$b" "Zentrel journal")
[ -n "$box" ] || fail "the second program said nothing about the journal"
# Keys can't reach the main window past its box: Return sent to it (START has
# the focus) does nothing, and the Return that closes the box goes no further.
xdotool key --window "$mainb" Return
sleep 0.5
state b | grep -q '"running":false' || fail "a Return reached the main window past its box"
# (xdotool may still look at the box once it has gone, and say so.)
xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
gone() { ! xdotool search --all --onlyvisible --pid "$b" --name '^Zentrel journal$' >/dev/null 2>&1; }
eventually gone || fail "the journal's box stayed"
sleep 0.5
state b | grep -q '"running":false' || fail "the Return that closed the box reached the main window"
# It counts without a journal.
xdotool windowfocus --sync "$mainb" key Return   # START
eventually counts_are b 30,30 || fail "the second program does not count: $(state b)"
xdotool key --window "$mainb" 2
eventually counts_are b 30,29 || fail "the second program's lap: $(state b)"
counts_are a 28,29 || fail "the first program's counts moved: $(state a)"

kill -9 "$a"; wait "$a" 2>/dev/null || true
kill "$b"; wait "$b" 2>/dev/null || true

# The first one's next start offers its run, with its laps.
"$work/a/zentrel" 2>"$work/a2.err" &
app=$!
box=$(window_of "$app" "Zentrel journal")
[ -n "$box" ] || fail "the first program's run was not offered after SIGKILL"
xdotool windowfocus --sync "$box" key Return 2>/dev/null || true   # Yes
eventually counts_are a 28,29 || fail "the resumed run: $(state a)"
echo "ok: the second program was refused the journal; the first one's run resumed with its laps"
