#!/usr/bin/env bash
# The run script hands the program the files named relative to the caller's
# folder, not to the repository it changes into.
#   run_script_test.sh <path of scripts/run.sh>
set -euo pipefail
run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/from here"
cd "$work/from here"
status=0
check() {  # expected output, then the arguments
  local expected=$1
  shift
  local got
  got=$(TARVIK_RUN_SHOW=1 "$run" "$@")
  if [ "$got" != "$expected" ]; then
    printf 'arguments:'; printf ' [%s]' "$@"; printf '\nexpected: [%s]\ngot:      [%s]\n' "$expected" "$got"
    status=1
  fi
}
here="$work/from here"
check "$here/pass.kss" pass.kss
check "$here/./b c.kss
/abs/a.kss" "./b c.kss" /abs/a.kss
check "$here/../x.log" ../x.log
check "$here/-x.kss" -x.kss
check "" 
exit $status
