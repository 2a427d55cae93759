#!/usr/bin/env bash
# tarvik2-decode on a 1,000,000-frame capture: JSON Lines and CSV, wall time
# (hyperfine, several runs) and peak memory (/usr/bin/time -v).
#   bench/cli_scale.sh [build folder] [input folder]
set -euo pipefail
build=${1:-build-rel}
dir=${2:-/tmp/tarvik_stress}
capture="$dir/capture_1m.kss"
[ -f "$capture" ] || "$build/bench/make_stress_inputs" "$dir"
tool="$build/tools/tarvik2-decode"
size=$(stat -c %s "$capture")
echo "capture: $capture, $((size / 1000000)) MB, 1000000 data frames"
hyperfine --warmup 1 --runs 3 \
  "$tool $capture > /dev/null" \
  "$tool --csv $dir/out.csv $capture"
for args in "$capture" "--csv $dir/out.csv $capture"; do
  /usr/bin/time -v "$tool" $args 2>&1 >/dev/null | grep -E "Maximum resident|Elapsed" | sed "s|^|  $args: |"
done
echo "memory bound: $(( size * 3 / 2 / 1024 + 65536 )) KB (1.5 x capture + 64 MB)"
