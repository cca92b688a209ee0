#!/usr/bin/env bash
# End to end: a run survives the program being killed. Laps are taken with team
# keys, "-" buttons and udp pulses, and the program is killed with SIGKILL at
# random moments, 20 times; each restart offers the unfinished run and is
# answered Yes. After a kill once the laps were shown, the restarted board and
# /state.json show exactly those laps; after a kill right behind a key, the lap
# is there or not, but never twice. At the end the counts are the laps taken.
. "$(dirname "$0")/e2e-lib.sh" "$1"
port=$(free_port)
http=$(free_port)
{
  printf 'x0=0\ny0=0\nteam=3\nloop=60\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=60\ncolor%d=#FFFFFF\n' "$i" "$i"; done
  printf 'key1=49\nkey2=50\nkey3=51\nkey4=0\nkey5=0\nkey6=0\n'
  printf 'gpi1=udp:%d/lane1\nhttp=%d\njournal=journal.sqlite\n' "$port" "$http"
} > "$work/config.ini"
RANDOM=20261215

state() { web_state "$http"; }  # the run as /state.json says it
counts() { state | sed -E 's/.*"counts":\[([-0-9]+),([-0-9]+),([-0-9]+),.*/\1 \2 \3/'; }
expect_counts() { [ "$(counts 2>/dev/null)" = "${c[0]} ${c[1]} ${c[2]}" ]; }
minus_button() {  # team: the "-" button's middle, from the dialog's layout
  local w h
  read -r w h < <(xwininfo -id "$main" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
  local ys=(7 37 67)
  echo $((w * 84 / 167)) $((h * (ys[$1] + 12) / 250))
}
last_pulse=0
lap() {  # team kind: takes one lap
  local t=$1 kind=$2
  case $kind in
    key) xdotool key --window "$main" $((t + 1)) ;;
    button) read -r x y < <(minus_button "$t"); xdotool mousemove --window "$main" "$x" "$y" click 1 ;;
    udp)  # team 1's line; pulses well apart, and after the guard of a fresh start
      sleep 0.35
      printf 'lane1' > "/dev/udp/127.0.0.1/$port" ;;
  esac
}

start_xvfb 1280x1024
start_program
xdotool windowfocus --sync "$main"
xdotool key --window "$main" Return    # START
c=(60 60 60)
eventually expect_counts || fail "START: $(state)"

for round in $(seq 20); do
  kinds=(key button udp)
  for _ in $(seq $((1 + RANDOM % 4))); do
    kind=${kinds[$((RANDOM % 3))]}
    t=$((RANDOM % 3))
    [ "$kind" = udp ] && t=0
    lap "$t" "$kind"
    c[t]=$((c[t] - 1))
  done
  eventually expect_counts || fail "round $round: the program shows $(counts), expected ${c[*]}"
  if (( round % 4 == 0 )); then
    # Right behind a key: the lap may not have been counted yet.
    t=$((RANDOM % 3))
    xdotool key --window "$main" $((t + 1))
    kill -9 "$app"; wait "$app" 2>/dev/null || true
    start_resumed
    eventually state >/dev/null || fail "no web view after restart $round"
    read -r a b d < <(counts)
    now=("$a" "$b" "$d")
    for i in 0 1 2; do
      want=${c[i]}; (( i == t )) && want="${c[i]} or $((c[i] - 1))"
      (( now[i] == c[i] || (i == t && now[i] == c[i] - 1) )) ||
        fail "round $round: team $((i + 1)) has ${now[i]}, expected $want"
    done
    c=("${now[@]}")
  else
    settled_shot before 208x104+0+0 || fail "the board does not settle"
    sleep "0.$((RANDOM % 3))"
    kill -9 "$app"; wait "$app" 2>/dev/null || true
    start_resumed
    eventually expect_counts || fail "round $round: after the restart $(counts), before the kill ${c[*]}"
    eventually shows before 208x104+0+0 || fail "round $round: the board differs from the one before the kill"
  fi
  echo "round $round: ${c[*]}"
done
# STOP, by its button: the focus may be on a "-" button clicked last.
read -r w h < <(xwininfo -id "$main" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
xdotool mousemove --window "$main" $((w * 59 / 167)) $((h * 209 / 250)) click 1
stopped() { [[ "$(state)" == *'"running":false'* ]]; }
eventually stopped || fail "STOP did not end the run: $(state)"
"$work/zentrel" --laps > "$work/laps.csv" || fail "--laps failed"
head -1 "$work/laps.csv" | grep -q '^time,team,change,count,source' || fail "no CSV header"
lines=$(($(wc -l < "$work/laps.csv") - 1))
taken=$((180 - c[0] - c[1] - c[2]))
[ "$lines" -eq "$taken" ] || fail "the lap log has $lines laps, the board took $taken"
echo "journal crash loop: ok ($taken laps, 20 kills)"
