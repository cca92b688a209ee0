# The end-to-end tests' MQTT broker: Debian's mosquitto on a free loopback
# port ($mq) of the test's own, its files in $work/mq. Sourced after e2e-lib.sh.
for tool in mosquitto mosquitto_sub mosquitto_pub; do
  command -v "$tool" >/dev/null || fail "$tool is needed (scripts/setup --for-tests installs it)"
done
mq=$(free_port)
# The broker, the subscribers and a second program end with the test, however
# it ends.
eval "e2e_exit=$(trap -p EXIT | sed -E 's/^trap -- //; s/ EXIT$//')"
trap 'end_children "${broker:-}" "${sub:-}" "${standby:-}"; '"$e2e_exit" EXIT
mkdir -p "$work/mq"
cat > "$work/mq/mosquitto.conf" <<CONF
listener $mq 127.0.0.1
allow_anonymous true
persistence true
# A subscriber slowed by a loaded machine keeps every message (1,000 a
# client unless this says otherwise).
max_queued_messages 0
persistence_location $work/mq/
user $(id -un)
CONF

# start_broker / stop_broker: the broker up (its port taking connections) or
# ended; started again it has what it kept (persistent sessions, retained
# messages).
start_broker() {
  mosquitto -c "$work/mq/mosquitto.conf" >>"$work/mq/mosquitto.out" 2>&1 &
  broker=$!
  local end=$((SECONDS + 30))
  until (exec 3<>"/dev/tcp/127.0.0.1/$mq") 2>/dev/null; do
    (( SECONDS < end )) || fail "mosquitto did not listen on $mq: $(tail -3 "$work/mq/mosquitto.out")"
    sleep 0.05
  done
}
stop_broker() {
  kill "$broker" 2>/dev/null || true
  wait "$broker" 2>/dev/null || true
}

# lap_seqs FILE: the sequence numbers of the laps and laps given back in a
# file of events (one JSON a line), in their order.
lap_seqs() { sed -nE 's/.*"seq":([0-9]+),"event":"(lap|back)".*/\1/p' "$1"; }
# first_seen: its input without the numbers seen before (a QoS 1 message the
# broker delivered again after it came back).
first_seen() { awk '!seen[$0]++'; }
