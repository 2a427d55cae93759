#!/usr/bin/env bash
# The whole test suite once more, built with ThreadSanitizer. Qt's libraries
# are not built with it, so what they do inside is told apart from our code by
# tests/tsan.supp (Qt and GLib internals only; each entry says why).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/build-env.sh
build=${TARVIK_TSAN_DIR:-build-tsan}
# What the tests run and nothing else: no benchmarks, no sample generator.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE_THREAD=ON \
  -DTARVIK_BUILD_BENCH=OFF -DTARVIK_BUILD_SAMPLES=OFF "${ccache_args[@]}" >/dev/null
cmake --build "$build"
tarvik_order_tests "$build"
# A report fails the test that made it (exit status 66), whichever process it came from.
# Qt starts a program with a vfork-like clone whose child only sets up its
# descriptors and execs; the sanitizer takes it for a fork of a threaded
# process and would end the parent at its next new thread (die_after_fork).
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp:second_deadlock_stack=1:history_size=4:die_after_fork=0}
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2
