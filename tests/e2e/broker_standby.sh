#!/usr/bin/env bash
# End to end: a standby PC (follow=1) beside the owner on a real MQTT broker.
# The owner is killed (SIGKILL) in the middle of a burst of keyed laps: its
# last will tells the standby at once, and the standby holds every event the
# owner had published. Taken over (POST /api/takeover), it goes on with the
# run: the burst's laps sent again count once (those the owner had published
# are known by their keys), 100 more count, none twice. The old owner,
# restarted, sees the higher term and follows: never two owners.
. "$(dirname "$0")/e2e-lib.sh" "$1"
. "$(dirname "$0")/broker-lib.sh"
python=$(command -v python3 || true)
[ -n "$python" ] || fail "python3 is needed"
secret=operator-secret-0123456789
laps=300
own=$(free_port)
std=$(free_port)
config() { # HTTP_PORT NAME [MORE]
  board_config 4 "$laps"
  printf 'http=%d\njournal=journal.db\ncontrol=%s\nmqtt=127.0.0.1:%d\nmqtt_name=%s\n%s' \
    "$1" "$secret" "$mq" "$2" "${3:-}"
}
config "$own" owner-pc > "$work/config.ini"
mkdir -p "$work/standby"
cp "$work/zentrel" "$work/standby/zentrel"
config "$std" standby-pc 'follow=1\n' > "$work/standby/config.ini"
printf '%b' "$(cat "$work/standby/config.ini")" > "$work/standby/config.ini"
counts() { web_state "$1" | sed -E 's/.*"counts":\[([0-9]+),([0-9]+),([0-9]+),([0-9]+),.*/\1 \2 \3 \4/'; }
lines() { curl -s "http://127.0.0.1:$1/lines.json"; }
title() { xdotool getwindowname "$1" 2>/dev/null || true; }
main_of() { # PID: its main window, whatever its title says after "Zentrel"
  local w
  for _ in $(seq 150); do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name '^Zentrel( - .*)?$' 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.2
  done
}

start_broker
mosquitto_sub -h 127.0.0.1 -p "$mq" -t zentrel/events -q 1 -c -i e2e-events > "$work/events" 2>"$work/sub.err" &
sub=$!
start_xvfb 1280x1024
"$work/standby/zentrel" &
standby=$!
standby_main=$(main_of "$standby")
[ -n "$standby_main" ] || fail "the standby's main window did not appear"
start_program
eventually sh -c "xdotool getwindowname $standby_main | grep -q 'following owner-pc'" ||
  fail "the standby's title is \"$(title "$standby_main")\", not following owner-pc"
xdotool windowfocus --sync "$main"
xdotool key --window "$main" Return    # START
eventually sh -c "curl -s http://127.0.0.1:$std/state.json | grep -q '\"running\":true'" ||
  fail "the standby does not show the owner's run"

# The burst, and the owner killed in its middle.
"$python" "$repo/tests/e2e/broker_laps.py" "$own" "$secret" 600 4 burst 0 1 > "$work/burst" 2>"$work/unanswered" &
sender=$!
until [ "$(wc -l < "$work/burst")" -ge 250 ]; do sleep 0.02; done
kill -9 "$app"
wait "$app" 2>/dev/null || true
killed=$(wc -l < "$work/burst")
wait "$sender" || fail "the laps' sender failed"
echo "owner killed after $killed answered laps"
eventually sh -c "xdotool getwindowname $standby_main | grep -q 'owner-pc (gone)'" ||
  fail "the standby was not told the owner is gone: \"$(title "$standby_main")\""
lines "$std" | grep -q 'is gone' || fail "the notice of the owner gone is not in /lines"

# The standby holds every event the owner published.
published=$(lap_seqs "$work/events" | sort -un | wc -l)
[ "$published" -gt 0 ] || fail "nothing was published"
eventually sh -c "[ \$(curl -s http://127.0.0.1:$std/laps.csv | grep -c ',-1,') -ge $published ]" ||
  fail "the standby has $(curl -s "http://127.0.0.1:$std/laps.csv" | grep -c ',-1,') of the $published laps published"
[ "$(lap_seqs "$work/events" | first_seen | tr '\n' ' ')" = "$(seq -s ' ' 1 "$published") " ] ||
  fail "the published laps are not 1 to $published in order"
held=$(curl -s "http://127.0.0.1:$std/laps.csv" | grep -c ',-1,')
[ "$held" -eq "$published" ] || fail "the standby has $held laps, the owner published $published"
# It takes no laps while it follows.
status=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $secret" \
  "http://127.0.0.1:$std/api/lap?team=1")
[ "$status" = 409 ] || fail "a follower answered a lap with $status, not 409"
echo "the standby holds all $published laps the owner published ($killed were answered)"

# Take over, then the burst sent again and 100 more laps.
answer=$(curl -s -w ' %{http_code}' -X POST -H "Authorization: Bearer $secret" "http://127.0.0.1:$std/api/takeover")
[ "${answer##* }" = 200 ] || fail "take over: $answer"
eventually sh -c "xdotool getwindowname $standby_main | grep -qv following" ||
  fail "the standby's title still says \"$(title "$standby_main")\""
"$python" "$repo/tests/e2e/broker_laps.py" "$std" "$secret" 600 4 burst > "$work/again"
"$python" "$repo/tests/e2e/broker_laps.py" "$std" "$secret" 100 4 more > "$work/more"
[ "$(awk '$3 == 200' "$work/again" "$work/more" | wc -l)" -eq 700 ] || fail "laps refused after the takeover"
each=$((laps - 700 / 4))
[ "$(counts "$std")" = "$each $each $each $each" ] ||
  fail "after the takeover the counts are $(counts "$std"), not $each each: a lap lost or counted twice"
curl -s "http://127.0.0.1:$std/laps.csv" > "$work/laps.csv"
[ "$(grep -c ',-1,' "$work/laps.csv")" -eq 700 ] || fail "the standby's lap log has $(grep -c ',-1,' "$work/laps.csv") laps, not 700"
keys=$(awk -F, 'NR > 1 && $7 != "" {print $7}' "$work/laps.csv" | sort -u | wc -l)
[ "$keys" -eq 700 ] || fail "the standby's lap log has $keys keys, not 700"
eventually sh -c "mosquitto_sub -h 127.0.0.1 -p $mq -t zentrel/owner -C 1 -W 5 | grep -q '\"id\":\"standby-pc\",\"term\":2'" ||
  fail "the owner's word is $(mosquitto_sub -h 127.0.0.1 -p "$mq" -t zentrel/owner -C 1 -W 5)"
echo "taken over: the burst again and 100 more, each lap once"

# The old owner restarted: it resumes its run, sees the higher term, follows.
"$work/zentrel" &
app=$!
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel journal$' | head -1 || true)
[ -n "$box" ] || fail "no \"Resume this run?\" for the old owner"
xdotool windowfocus --sync "$box" key Return
main=$(main_of "$app")
[ -n "$main" ] || fail "the old owner's window did not appear: $(windows_on_display; for w in $(xdotool search --pid "$app" 2>/dev/null); do xdotool getwindowname "$w"; done)"
eventually sh -c "xdotool getwindowname $main | grep -q 'following standby-pc'" ||
  fail "the old owner's title is \"$(title "$main")\": it did not follow"
# Its connection is made anew as a follower's; the owner's next event after
# that shows the owner's counts (each event carries them all).
same_counts() { [ "$(counts "$own")" = "$(counts "$std")" ]; }
for i in 1 2 3 4 5 6 7 8; do
  "$python" "$repo/tests/e2e/broker_laps.py" "$std" "$secret" 1 4 "last$i" > /dev/null
  for _ in $(seq 20); do same_counts && break; sleep 0.1; done
  same_counts && break
done
same_counts || fail "the old owner shows $(counts "$own"), the owner $(counts "$std")"
status=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $secret" \
  "http://127.0.0.1:$own/api/lap?team=1")
[ "$status" = 409 ] || fail "the old owner answered a lap with $status, not 409: two owners"
mosquitto_sub -h 127.0.0.1 -p "$mq" -t zentrel/owner -C 1 -W 5 | grep -q '"id":"standby-pc"' ||
  fail "the old owner took the owner's word back"
echo "the old owner restarted follows the standby: one owner"
kill "$standby" 2>/dev/null || true
wait "$standby" 2>/dev/null || true
kill "$sub" 2>/dev/null || true
stop_broker
