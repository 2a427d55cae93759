#!/usr/bin/env bash
# Draws the README's pictures of the window from the sample capture into docs/:
# the window, several channels in one chart, the passes and "Open from archive",
# in the light scheme and the window once more in a dark one.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-env.sh
build=${TARVIK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja "${ccache_args[@]}" >/dev/null
cmake --build "$build" --target window_snapshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Bounds on the charge, so the passes count records beyond them.
printf '[charge batt A]\nyellow_low=80\nred_low=75\n' >"$work/limits.ini"
snapshot="$build/tests/display/window_snapshot"
QT_QPA_PLATFORM=offscreen "$snapshot" --limits "$work/limits.ini" "$work/light" samples/pass_20170304.kss
QT_QPA_PLATFORM=offscreen "$snapshot" --dark "$work/dark" samples/pass_20170304.kss
mkdir -p docs
cp "$work/light-0.png" docs/window.png
cp "$work/light-cursor.png" docs/channels.png
cp "$work/light-passes.png" docs/passes.png
cp "$work/light-archive-open.png" docs/archive-open.png
cp "$work/dark-0.png" docs/window-dark.png
echo "docs/: window.png channels.png passes.png archive-open.png window-dark.png"
