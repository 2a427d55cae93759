#!/usr/bin/env bash
# Builds the program and starts it; any arguments are files to open.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tarvik2
exec build/app/tarvik2 "$@"
