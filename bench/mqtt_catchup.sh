#!/usr/bin/env bash
# Messages a second from a capture to a local mosquitto: the tool spools every
# record and publishes the spool, as a catch-up after an outage does, while a
# subscriber with a kept session (QoS 1) takes them.
#   bench/mqtt_catchup.sh TOOL CAPTURE [TIMEOUT_SECONDS]
# Starts Debian's mosquitto on a free loopback port in a scratch folder; prints
# the messages the subscriber got, the distinct ones (by "id", where payloads
# carry one), the messages left in the spool, the seconds the tool's whole run
# took and messages a second.
set -euo pipefail
tool=$1 capture=$2 timeout=${3:-600}
scratch=$(mktemp -d)
trap 'kill "$sub" "$broker" 2>/dev/null; wait "$sub" "$broker" 2>/dev/null; rm -rf "$scratch"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$scratch/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence false
max_queued_messages 0
log_dest none
CONF
mosquitto -c "$scratch/mosquitto.conf" > "$scratch/broker.log" 2>&1 &
broker=$!
for _ in $(seq 100); do
  mosquitto_pub -h 127.0.0.1 -p "$port" -t ping -m . 2> /dev/null && break
  sleep 0.1
done
mosquitto_sub -h 127.0.0.1 -p "$port" -q 1 -c -i bench-sub -t 'bench/BENCH/+' > "$scratch/got" &
sub=$!
sleep 0.5
start=$(date +%s.%N)
XDG_DATA_HOME="$scratch/home" timeout "$timeout" "$tool" "$capture" --station BENCH \
  --mqtt "mqtt://127.0.0.1:$port" --mqtt-prefix bench > /dev/null 2> "$scratch/err" || true
end=$(date +%s.%N)
sleep 1  # the subscriber's last messages
kill "$sub"; wait "$sub" 2>/dev/null || true
python3 - "$scratch/got" "$scratch/home/tarvik2/mqtt-spool" "$start" "$end" <<'PY'
import json, os, sys
got, spool, start, end = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
lines = [l for l in open(got, encoding="utf-8", errors="replace") if l.strip()]
ids = set()
for l in lines:
    try:
        ids.add(json.loads(l).get("id"))
    except Exception:
        pass
left = sum(len([f for f in fs if not f.startswith(".")]) for _, _, fs in os.walk(spool)) if os.path.isdir(spool) else 0
s = end - start
print(f"received {len(lines)} messages ({len(ids - {None})} distinct ids), "
      f"{left} spool files left, {s:.1f} s, {len(lines)/s:.0f} messages/s")
PY
cat "$scratch/err" | tail -3
