#!/usr/bin/env bash
# Reads the stress inputs with the decoding core: time and peak memory of each.
#   bench/stress.sh [build folder] [input folder]
set -euo pipefail
build=${1:-build-rel}
dir=${2:-/tmp/tarvik_stress}
[ -f "$dir/capture_1m.kss" ] || "$build/bench/make_stress_inputs" "$dir"
for f in "$dir"/capture_100k.kss "$dir"/capture_1m.kss; do
  /usr/bin/time -f "  peak %M KB, %e s wall" "$build/bench/read_once" kss "$f"
  ls -l "$f" | awk '{printf "  file %.1f MB\n", $5/1e6}'
done
for f in "$dir"/log_*.log; do
  /usr/bin/time -f "  peak %M KB, %e s wall" "$build/bench/read_once" log "$f"
done
