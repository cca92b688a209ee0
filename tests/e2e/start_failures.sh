#!/usr/bin/env bash
# End to end: a start that fails ends with exit code 1 once its box is closed,
# with the box's text on the error output (no config.ini, too few recognised
# lines, a second program for the same file); a program ended normally gives 0.
# A file the program does start with but that has lines it drops, black numbers
# or a board off the screen: the findings go to the error output at every start
# and come in a box once, not again at the next start.
. "$(dirname "$0")/e2e-lib.sh" "$1"
start_xvfb 1280x800
# The state folder, where the program remembers the findings it has shown, is
# not beside the program here (its folder would be named as the program).
export XDG_STATE_HOME=$work/state

# run_closing_box NAME: starts the program, closes the box titled NAME (not the
# window $main) with Return and waits for the program to end; its exit code in $status, its error
# output in $work/stderr.txt.
run_closing_box() {
  "$work/zentrel" 2>"$work/stderr.txt" &
  app=$!
  local box="" end=$((SECONDS + 30))
  # The box is the window of that name that is not the running one's main window.
  while [ -z "$box" ] && (( SECONDS < end )); do
    box=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${main:-none}" | head -1 || true)
    [ -n "$box" ] || sleep 0.2
  done
  [ -n "$box" ] || fail "no box \"$1\": $(cat "$work/stderr.txt")"
  xdotool windowfocus --sync "$box" key Return
  set +e
  wait "$app"
  status=$?
  set -e
  app=""
}

good_config() {
  printf 'x0=0\ny0=0\nteam=2\nloop=5\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=80\ncolor%d=#FFFFFF\n' "$i" "$i"; done
  printf 'key1=49\nkey2=50\nkey3=0\nkey4=0\nkey5=0\nkey6=0\n'
}

# No config.ini at all.
run_closing_box "Zentrel config file"
[ "$status" -eq 1 ] || fail "a start without config.ini ended with $status"
grep -q "^zentrel: Can't open config file '$work/config.ini'" "$work/stderr.txt" ||
  fail "no reason on the error output: $(cat "$work/stderr.txt")"

# Too few recognised lines.
good_config | head -n 20 > "$work/config.ini"
run_closing_box "Zentrel config file"
[ "$status" -eq 1 ] || fail "\"Wrang data\" ended with $status"
grep -q "^zentrel: Wrang data into config file '$work/config.ini'" "$work/stderr.txt" ||
  fail "no \"Wrang data\" on the error output: $(cat "$work/stderr.txt")"

# A good file: no findings, no box but the main window; SIGTERM (a logout)
# ends it normally.
good_config > "$work/config.ini"
"$work/zentrel" 2>"$work/first.txt" &
first=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel$' | head -1 || true)
[ -n "$main" ] || fail "the main window did not appear"
[ ! -s "$work/first.txt" ] || fail "a good file gave findings: $(cat "$work/first.txt")"

# A second program for the same file is refused.
run_closing_box "Zentrel"
[ "$status" -eq 1 ] || fail "a second program for the same file ended with $status"
grep -q "^zentrel: Zentrel is already running with this config file (process $first)" "$work/stderr.txt" ||
  fail "no word of the running program: $(cat "$work/stderr.txt")"
kill -TERM "$first"
set +e
wait "$first"
status=$?
set -e
[ "$status" -eq 0 ] || fail "a program ended by SIGTERM gave $status"
main=""

# Findings: a key in the wrong case, a colour without '#', black numbers for a
# team in use, the board off the screen.
{ good_config | sed 's/^color2=.*/color2=#000000/; s/^x0=0/x0=5000/'; printf 'Loop=10\ncolor1=FF4040\n'; } > "$work/config.ini"
# start_with_findings: starts the program on that file; the main window's
# process in $app, its error output in $work/stderr.txt.
start_with_findings() {
  "$work/zentrel" 2>"$work/stderr.txt" &
  app=$!
  main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel$' | head -1 || true)
  [ -n "$main" ] || fail "the main window did not appear: $(cat "$work/stderr.txt")"
}
findings_box() { xdotool search --onlyvisible --name '^Zentrel config file$' 2>/dev/null | head -1; }
start_with_findings
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel config file$' | head -1 || true)
[ -n "$box" ] || fail "no box with the findings"
xdotool windowfocus --sync "$box" key Return
eventually bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Zentrel config file\$' 2>/dev/null)\" ]" ||
  fail "the findings' box stays"
kill -0 "$app" || fail "the program ended after its findings"
for finding in 'line 25 (Loop=10): ignored: keys are case-sensitive, write "loop="' \
               "line 26 (color1=FF4040): ignored: a colour needs '#' after '='" \
               'team 2: colour #000000' 'the board at (5000, 0) (off every screen of this display'; do
  grep -qF "zentrel: $work/config.ini: $finding" "$work/stderr.txt" ||
    fail "no \"$finding\" on the error output: $(cat "$work/stderr.txt")"
done
kill -TERM "$app"
wait "$app" || fail "the program with findings did not end normally"

# The next start: the same findings on the error output, no box this time.
start_with_findings
sleep 2
[ -z "$(findings_box)" ] || fail "the findings' box came again for the same findings"
grep -qF "team 2: colour #000000" "$work/stderr.txt" || fail "no findings on the error output the second time"
kill -TERM "$app"
wait "$app" || true
app=""
echo "start failures and findings: ok"
