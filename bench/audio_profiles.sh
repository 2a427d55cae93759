#!/usr/bin/env bash
# Which of the soundmodem's 1200 bd demodulator profiles decodes most at
# each sample rate: atest on gen_packets' noise ramps (N frames, the noise
# growing frame by frame), frames decoded per profile and rate, and the
# seconds each took. The reception's choice (audio/audio_settings.cpp,
# afskProfile) should be the best of each column.
# Usage: bench/audio_profiles.sh [FRAMES] [PROFILE ...]
set -euo pipefail
frames="${1:-200}"
shift || true
profiles=("$@")
[ ${#profiles[@]} -gt 0 ] || profiles=(D D+ E E+ F F+ DE+ DF+ EF+ DEF+ "D+ /2" "E+ /2")
rates=(22050 44100 48000)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for r in "${rates[@]}"; do
  gen_packets -n "$frames" -r "$r" -o "$work/ramp-$r.wav" > /dev/null 2>&1
done
printf "%-8s" profile; for r in "${rates[@]}"; do printf " %14s" "$r Hz"; done; echo
for p in "${profiles[@]}"; do
  printf "%-8s" "$p"
  for r in "${rates[@]}"; do
    opts=(-P "${p%% *}")
    [[ "$p" == */* ]] && opts+=(-D "${p##*/}")
    out="$(atest "${opts[@]}" "$work/ramp-$r.wav" 2>&1 | grep "packets decoded in" || true)"
    n="$(sed -E 's/^[^0-9]*([0-9]+) packets decoded in ([0-9.]+) seconds.*/\1/' <<< "$out")"
    s="$(sed -E 's/^[^0-9]*([0-9]+) packets decoded in ([0-9.]+) seconds.*/\2/' <<< "$out")"
    printf " %6s (%5.1fs)" "${n:-?}" "${s:-0}"
  done
  echo
done
