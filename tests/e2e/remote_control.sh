#!/usr/bin/env bash
# End to end: the real program's remote control, driven with curl as an
# operator's control surface would. With the secret a lap is taken, shown in
# the board and answered with the state; without it, or with a wrong
# one, the answer is 401 and nothing changes; a GET changes nothing either.
# 1,000 wrong secrets from one client cost no lap of a udp line, and another
# client with the secret is answered meanwhile.
. "$(dirname "$0")/e2e-lib.sh" "$1"
start_xvfb 1280x1024
http=$(free_port)
udp=$(free_port)
secret='e2e-secret-of-the-marshal'
{
  board_config 2 10
  printf 'http=%d\ncontrol=%s\ngpi1=udp:%d/lane1\n' "$http" "$secret" "$udp"
} > "$work/config.ini"
state() { web_state "$http"; }
api() { # api METHOD PATH [SECRET]: the status, then the body
  local auth=()
  [ -n "${3:-}" ] && auth=(-H "Authorization: Bearer $3")
  curl -s -o "$work/body" -w '%{http_code}' -X "$1" "${auth[@]}" "http://127.0.0.1:$http$2"
}

start_program
[ "$(api POST /api/start "$secret")" = 200 ] || fail "START: $(cat "$work/body")"
grep -q '"running":true' "$work/body" || fail "START answered $(cat "$work/body")"
[ "$(api POST '/api/lap?team=2' "$secret")" = 200 ] || fail "lap: $(cat "$work/body")"
grep -q '"counts":\[10,9,' "$work/body" || fail "the lap answered $(cat "$work/body")"
[ "$(api POST '/api/lap?team=2')" = 401 ] || fail "no secret: $(cat "$work/body")"
[ "$(api POST '/api/lap?team=2' wrong-secret-wrong-secret)" = 401 ] || fail "a wrong secret"
[ "$(api GET '/api/lap?team=2' "$secret")" = 405 ] || fail "a GET: $(cat "$work/body")"
[ "$(api POST '/api/lap?team=3' "$secret")" = 409 ] || fail "team 3 of 2: $(cat "$work/body")"
[ "$(api POST /api/stop "$secret")" = 403 ] || fail "STOP without control_stop=1"
state | grep -q '"running":true,"teams":2,"loops":10,"counts":\[10,9,' || fail "state: $(state)"
# /lines tells where team 2's last event came from.
curl -s "http://127.0.0.1:$http/lines.json" | grep -q '"team":2,"line":"","state":"","lastEvent":[1-9][0-9]*,"lastSource":"http 127.0.0.1"' ||
  fail "/lines: $(curl -s "http://127.0.0.1:$http/lines.json")"

# A guesser's 1,000 wrong secrets, 50 at a time, while team 1 takes five laps
# on its udp line 250 ms apart and another client (127.0.0.2) takes a lap.
seq 1000 | xargs -P 50 -I{} curl -s -o /dev/null -X POST -H 'Authorization: Bearer guess-{}' \
  "http://127.0.0.1:$http/api/lap?team=1" &
guesser=$!
sleep 0.5
for _ in 1 2 3 4 5; do
  printf 'lane1' > "/dev/udp/127.0.0.1/$udp"
  sleep 0.25
done
if ip -4 addr show lo | grep -q '127.0.0.1/8'; then
  [ "$(curl -s -o "$work/body" -w '%{http_code}' --interface 127.0.0.2 -X POST \
        -H "Authorization: Bearer $secret" "http://127.0.0.1:$http/api/lap?team=2")" = 200 ] ||
    fail "another client during the guessing: $(cat "$work/body")"
  expected_team2=8
else
  expected_team2=9
fi
eventually grep -q "\"counts\":\[5,$expected_team2," <(state) || fail "laps during the guessing: $(state)"
kill "$guesser" 2>/dev/null || true
wait "$guesser" 2>/dev/null || true

# The same lap sent three times with its Idempotency-Key (curl's own retry
# header): one lap, and the same answer each time.
keyed() {
  curl -s -o "$work/body" -w '%{http_code}' -X POST -H "Authorization: Bearer $secret" \
    -H "Idempotency-Key: $1" "http://127.0.0.1:$http/api/lap?team=1"
}
for n in 1 2 3; do
  [ "$(keyed desk-1-1)" = 200 ] || fail "keyed lap, try $n: $(cat "$work/body")"
  cp "$work/body" "$work/answer$n"
done
cmp -s "$work/answer1" "$work/answer3" || fail "another answer the third time: $(cat "$work/answer3")"
grep -q '"counts":\[4,' "$work/answer1" || fail "the keyed lap answered $(cat "$work/answer1")"
state | grep -q '"counts":\[4,' || fail "a key sent three times counted more than once: $(state)"
echo "ok: a lap by curl with the secret, none without it; guessing held up no lap; a lap sent again with its key counted once"
