#!/usr/bin/env bash
# Builds the program and starts it; any arguments are files to open.
set -euo pipefail
# Names relative to the caller's folder, made full before changing folder.
files=()
for f in "$@"; do
  case $f in
    /*) files+=("$f") ;;
    *) files+=("$PWD/$f") ;;
  esac
done
cd "$(dirname "$0")/.."
# TARVIK_RUN_SHOW=1 prints the files the program would be given, one a line, and stops.
if [ -n "${TARVIK_RUN_SHOW:-}" ]; then
  printf '%s\n' ${files[@]+"${files[@]}"}
  exit 0
fi
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tarvik2
exec build/app/tarvik2 ${files[@]+"${files[@]}"}
