#!/usr/bin/env bash
# Live reception under load, over loopback only:
#   the tool at RATE frames/s for SECONDS (nothing may be lost), with a recording,
#   the window's latency (median under 50 ms) and the window at 1000 frames/s
#   for a minute (longest event-loop gap, memory per record).
# Usage: bench/live_scale.sh [build-dir] [rate] [seconds]
set -euo pipefail
build=${1:-build-rel}
rate=${2:-5000}
seconds=${3:-60}
frames=$((rate * seconds))
port=${LIVE_SCALE_PORT:-18001}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/live_bench" feed "$port" "$frames" "$rate" &
feeder=$!
sleep 0.5
"$build/tools/tarvik2-decode" --kiss-tcp "127.0.0.1:$port" --record "$work/rec.kss" \
  > "$work/live.jsonl" 2> "$work/tool.log" &
tool=$!
wait "$feeder"
sleep 1
kill -TERM "$tool"
wait "$tool"
got=$(grep -c '"group":"beacon"' "$work/live.jsonl" || true)
back=$("$build/tools/tarvik2-decode" "$work/rec.kss" | grep -c '"group":"beacon"' || true)
echo "tool: $got of $frames frames at $rate/s decoded live, $back read back from the recording"
[ "$got" -eq "$frames" ] && [ "$back" -eq "$frames" ]

QT_QPA_PLATFORM=offscreen "$build/bench/live_bench" latency 1000 5 2>/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/live_bench" load 1000 60 2>/dev/null
