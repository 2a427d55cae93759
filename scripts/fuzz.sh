#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (seconds, default 30) from the committed seeds. Fails on any finding.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
. scripts/build-env.sh
seconds=${1:-30}
shift || true
build=${TARVIK_FUZZ_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTARVIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" "${ccache_args[@]}" >/dev/null

declare -A seeds=(
  [fuzz_kiss_reader]=kiss [fuzz_server_log_reader]=log
  [fuzz_hex_text_value]=hex [fuzz_decode_channels]=channels [fuzz_exports]=exports
  [fuzz_live_stream]=kiss [fuzz_frame_file_reader]=frames
  [fuzz_limits]=limits [fuzz_service_urls]=urls [fuzz_soundmodem_lines]=soundmodem [fuzz_audio_inputs]=audio
  [fuzz_settings_files]=settings [fuzz_tle]=tle [fuzz_archive]=archive
  [fuzz_line_protocol_round_trip]=records [fuzz_mqtt_payload_round_trip]=records
)
# Archives are SQLite files of several pages; every other input is text or frames.
declare -A max_len=([fuzz_archive]=65536)
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=(fuzz_kiss_reader fuzz_server_log_reader fuzz_hex_text_value fuzz_decode_channels fuzz_exports
  fuzz_live_stream fuzz_frame_file_reader fuzz_limits fuzz_service_urls fuzz_soundmodem_lines fuzz_audio_inputs
  fuzz_settings_files fuzz_tle fuzz_archive fuzz_line_protocol_round_trip fuzz_mqtt_payload_round_trip)
cmake --build "$build" --target "${targets[@]}"
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  cp -r "tests/fuzz/corpus/${seeds[$t]}/." "$work/"
  echo "== $t for ${seconds}s"
  # -rss_limit_mb guards against runaway memory; findings land in the build folder.
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len="${max_len[$t]:-4096}" \
    -artifact_prefix="$build/$t-" -print_final_stats=1 "$work" 2>&1 | tail -n 12
  rm -rf "$work"
done
