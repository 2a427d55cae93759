#!/usr/bin/env bash
# Points a second from a capture to a local influxd: the tool queues every
# record and sends the queue, as a catch-up after an outage does.
#   bench/influx_catchup.sh TOOL CAPTURE [TIMEOUT_SECONDS]
# Starts Debian's influxd on a free loopback port in a scratch folder; prints
# the points sent, the seconds the whole run took, points a second, the
# tool's exit status and the points the database holds afterwards.
set -euo pipefail
tool=$1 capture=$2
scratch=$(mktemp -d)
trap 'kill "$influxd" 2>/dev/null; wait "$influxd" 2>/dev/null; rm -rf "$scratch"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
rpc=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$scratch/influxdb.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc"
[meta]
  dir = "$scratch/meta"
[data]
  dir = "$scratch/data"
  wal-dir = "$scratch/wal"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:$port"
  log-enabled = false
[logging]
  level = "warn"
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
CONF
influxd run -config "$scratch/influxdb.conf" > "$scratch/influxd.log" 2>&1 &
influxd=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$port/ping" > /dev/null && break
  sleep 0.2
done
curl -sf -XPOST "http://127.0.0.1:$port/query" --data-urlencode 'q=CREATE DATABASE bench' > /dev/null
start=$(date +%s.%N)
XDG_DATA_HOME="$scratch/home" "$tool" "$capture" --station BENCH \
  --influx "http://127.0.0.1:$port" --influx-db bench > /dev/null 2> "$scratch/err" && status=0 || status=$?
end=$(date +%s.%N)
stored=$(curl -sf -G "http://127.0.0.1:$port/query" --data-urlencode db=bench \
  --data-urlencode 'q=SELECT count("source") FROM /tarvik2_.*/' |
  python3 -c 'import json,sys; r=json.load(sys.stdin)["results"][0]; print(sum(s["values"][0][1] for s in r.get("series", [])))')
sent=$(grep -o 'InfluxDB: sent [0-9]*' "$scratch/err" | tail -1 | grep -o '[0-9]*$')
left=$(grep -o '[0-9]* batches left' "$scratch/err" || echo "0 batches left")
python3 -c "import sys; s=float('$end')-float('$start'); print(f'sent $sent points, $left, {s:.1f} s, {int($sent)/s:.0f} points/s, exit $status, $stored points in the database')"
