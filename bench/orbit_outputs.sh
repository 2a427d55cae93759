#!/usr/bin/env bash
# What --orbit costs: tarvik2-decode on a 100,000-frame capture writing JSON
# Lines, CSV and line protocol, each without and with every record's orbit
# (hyperfine, several runs). The capture's times are moved to the sample
# elements' epoch, so that every record has an orbit.
#   bench/orbit_outputs.sh [build folder] [input folder]
set -euo pipefail
build=${1:-build-rel}
dir=${2:-/tmp/tarvik_stress}
capture="$dir/capture_100k.kss"
[ -f "$capture" ] || "$build/bench/make_stress_inputs" "$dir" 1
recent="$dir/capture_100k_2026.kss"
# The timestamp texts keep their length: the frames stay whole.
[ -f "$recent" ] || LC_ALL=C perl -pe 's/2017-03-04/2026-12-06/g' "$capture" > "$recent"
tool="$build/tools/tarvik2-decode"
orbit="--orbit --tle samples/tarvik2.tle --latitude 49.2 --longitude 16.6"
hyperfine -N --warmup 1 --runs 5 \
  "$tool --json $recent" \
  "$tool --json $orbit $recent" \
  "$tool --csv $dir/out.csv $recent" \
  "$tool --csv $dir/out.csv $orbit $recent" \
  "$tool --influx-out $dir/out.lp $recent" \
  "$tool --influx-out $dir/out.lp $orbit $recent"
