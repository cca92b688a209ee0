#!/usr/bin/env bash
# End to end on a real full disk: the journal on a small file system of its
# own (a tmpfs, in a mount namespace of this test), which another file fills
# during a run while team keys take laps. Every file of the journal (its
# database, log, shared memory and mark) shares that file system.
#  1. Full, then the program is killed: the next start, with room again, offers
#     nothing stale. It shows the run for what it is (laps may be missing, the
#     board's last counts) and asks to go on from the board's counts: Yes does.
#  2. Full, then STOP and a normal end: the next start shows the run, asks
#     nothing, and the main window comes.
#  3. Full during a run, room again, STOP and START: the notice line says the
#     journal is written again, and the new run's laps are in it.
# Exit code 77 (skipped) where no mount namespace can be made.
if [ -z "${ZENTREL_MOUNT_NAMESPACE:-}" ]; then
  export ZENTREL_MOUNT_NAMESPACE=1
  # Root makes one of its own (also in a chroot, whose root is no mount point:
  # the propagation is made private below); others where the system allows
  # user namespaces.
  if [ "$(id -u)" = 0 ] && unshare -m --propagation unchanged true 2>/dev/null; then
    exec unshare -m --propagation unchanged bash "$0" "$@"
  elif unshare -rm --propagation unchanged true 2>/dev/null; then
    exec unshare -rm --propagation unchanged bash "$0" "$@"
  fi
  echo "SKIPPED: no mount namespace can be made here for a small file system" >&2
  exit 77
fi
. "$(dirname "$0")/e2e-lib.sh" "$1"
command -v mount >/dev/null || fail "mount is needed (scripts/setup --for-tests installs it)"
mkdir "$work/disk"
# Nothing mounted here is seen outside this test's namespace.
mount --make-rprivate "$(findmnt -n -o TARGET -T "$work")" || fail "the mounts can't be made private"
mount -t tmpfs -o size=1m,mode=0700 zentrel-full-disk "$work/disk" || fail "no tmpfs could be mounted"
trap 'end_children "${app:-}"; stop_xvfb; umount -l "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb 1280x1024
http=$(free_port)
{
  board_config 2 5000 0 40
  printf 'http=%d\njournal=disk/journal.sqlite\n' "$http"
} > "$work/config.ini"

state() { web_state "$http"; }
team() { state 2>/dev/null | sed -E 's/.*"counts":\[([0-9]+),([0-9]+),.*/\1 \2/' | cut -d' ' -f"$1"; }
team_is() { [ "$(team "$1")" = "$2" ]; }
lines() { web_get "$http" /lines.json; }
failed_told() { lines | grep -q '"cause":"journal","level":"error"'; }
launch() {
  "$work/zentrel" 2>>"$work/stderr.txt" &
  app=$!
}
# fill: no free block is left on the journal's file system.
fill() { dd if=/dev/zero of="$work/disk/filler" bs=4k 2>/dev/null || true; }
room() { rm -f "$work/disk/filler"; }
# keys_until_failed: laps of team 1, a hundred at a time, until the notice line
# says the journal can't be written.
keys_until_failed() {
  for _ in $(seq 60); do
    # shellcheck disable=SC2046
    xdotool key --delay 1 --window "$main" $(printf '1 %.0s' $(seq 100))
    sleep 0.3
    failed_told && return 0
  done
  failed_told || fail "the journal never filled: $(ls -l "$work/disk")"
}
settled_team1() {  # the count of team 1 once it has stopped changing
  local before now
  before=$(team 1)
  while sleep 0.5; now=$(team 1); [ "$now" != "$before" ]; do before=$now; done
  echo "$now"
}
# restart_with_room KILL: the program ends (kill -KILL or -TERM), the disk has
# room again, and the next start's box about the journal is $box.
restart_with_room() {
  kill "-$1" "$app"
  wait "$app" 2>/dev/null || true
  room
  : > "$work/stderr.txt"
  launch
  box=$(window_of "$app" "Zentrel journal")
}

# --- 1. Full, then killed.
launch
main=$(window_of "$app" Zentrel)
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowfocus --sync "$main" key Return   # START
eventually team_is 1 5000 || fail "START: $(state)"
xdotool key --window "$main" 1 1 1
eventually team_is 1 4997 || fail "laps before the disk is full: $(state)"
fill
keys_until_failed
xdotool key --delay 5 --window "$main" 2 2 2 2 2   # the board goes on
eventually team_is 2 4995 || fail "laps after the failure: $(state)"
shown=$(settled_team1)   # shown once committed: the mark has it too
restart_with_room KILL
[ -n "$box" ] || fail "no word of the failed run at the next start"
grep -q 'A run was not ended' "$work/stderr.txt" &&
  fail "the failed run is offered as if it were whole: $(cat "$work/stderr.txt")"
grep -q 'Laps counted after that may be missing from it' "$work/stderr.txt" ||
  fail "the failed run is not shown for what it is: $(cat "$work/stderr.txt")"
grep -A3 'The board showed last:' "$work/stderr.txt" | grep -q "^Team 1: $shown\$" ||
  fail "the board's last counts (team 1: $shown) are not shown: $(cat "$work/stderr.txt")"
grep -q 'Resume it with the counts the board showed last?' "$work/stderr.txt" ||
  fail "a run that was not ended is not offered from the board's counts"
answer_box "$app" "Zentrel journal" || fail "the question did not take Yes"
eventually team_is 1 "$shown" || fail "not resumed from the board's counts ($shown): $(state)"
team_is 2 4995 || fail "team 2 not resumed from the board: $(state)"
main=$(window_of "$app" Zentrel)
xdotool key --window "$main" 1
eventually team_is 1 $((shown - 1)) || fail "a lap after resuming: $(state)"

# --- 2. Full, then STOP and a normal end.
fill
keys_until_failed
stopped_at=$(settled_team1)
click_start_stop                                 # STOP
stopped() { state | grep -q '"running":false'; }
eventually stopped || fail "STOP: $(state)"
restart_with_room TERM
[ -n "$box" ] || fail "no word of the failed, stopped run at the next start"
grep -A3 'The board showed at STOP:' "$work/stderr.txt" | grep -q "^Team 1: $stopped_at\$" ||
  fail "the board's counts at STOP (team 1: $stopped_at) are not shown: $(cat "$work/stderr.txt")"
grep -q 'Resume' "$work/stderr.txt" && fail "a stopped run is offered for resuming"
answer_box "$app" "Zentrel journal" || fail "the box about the failed run did not close"
main=$(window_of "$app" Zentrel)
[ -n "$main" ] || fail "no main window after the failed run was shown"

# --- 3. Room again during a run: the next START writes the journal again.
xdotool windowfocus --sync "$main" key Return   # START
eventually team_is 1 5000 || fail "START: $(state)"
fill
keys_until_failed
room
click_start_stop                                 # STOP
eventually stopped || fail "STOP: $(state)"
xdotool windowfocus --sync "$main" key Return   # START
eventually team_is 1 5000 || fail "START after room came back: $(state)"
back() { lines | grep -q '"cause":"journal","level":"info","text":"The journal [^"]* is written again'; }
eventually back || fail "the notice line does not say the journal is back: $(lines)"
xdotool key --window "$main" 1 2
eventually team_is 2 4999 || fail "laps in the new run: $(state)"
two_laps_journaled() { [ "$("$work/zentrel" --laps 2>/dev/null | tail -n +2 | wc -l)" = 2 ]; }
eventually two_laps_journaled || fail "the new run's laps are not in the journal: $("$work/zentrel" --laps 2>&1)"
echo "ok: a real full disk never left a stale run; the journal came back with room"
