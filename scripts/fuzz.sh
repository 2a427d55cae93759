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
cmake --build "$build"

declare -A seeds=(
  [fuzz_kiss_reader]=kiss [fuzz_server_log_reader]=log
  [fuzz_hex_text_value]=hex [fuzz_decode_channels]=channels [fuzz_exports]=exports
  [fuzz_live_stream]=kiss [fuzz_frame_file_reader]=frames
)
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=(fuzz_kiss_reader fuzz_server_log_reader fuzz_hex_text_value fuzz_decode_channels fuzz_exports
  fuzz_live_stream fuzz_frame_file_reader)
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  cp -r "tests/fuzz/corpus/${seeds[$t]}/." "$work/"
  echo "== $t for ${seconds}s"
  # -rss_limit_mb guards against runaway memory; findings land in the build folder.
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$build/$t-" -print_final_stats=1 "$work" 2>&1 | tail -n 12
  rm -rf "$work"
done
