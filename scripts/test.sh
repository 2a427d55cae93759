#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/build-env.sh
build=${TARVIK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DTARVIK_WERROR=ON "${ccache_args[@]}" "$@" >/dev/null
cmake --build "$build"
tarvik_order_tests "$build"
# Window tests need no display.
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2
