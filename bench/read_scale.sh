#!/usr/bin/env bash
# The readers as whole processes against a plain buffered read (cat) of the
# same files: captures of 100,000 and 1,000,000 frames. Needs hyperfine.
#   bench/read_scale.sh [build folder] [input folder]
set -euo pipefail
build=${1:-build-rel}
dir=${2:-/tmp/tarvik_stress}
[ -f "$dir/capture_1m.kss" ] || "$build/bench/make_stress_inputs" "$dir"
for capture in "$dir/capture_100k.kss" "$dir/capture_1m.kss"; do
  echo "capture: $capture, $(( $(stat -c %s "$capture") / 1000000 )) MB"
  hyperfine -N --warmup 2 --runs 10 "cat $capture" "$build/bench/read_once kss $capture"
done
