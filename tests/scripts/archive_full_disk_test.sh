#!/usr/bin/env bash
# A full disk during an add: the add is rolled back whole and said once; with
# room again, the same add completes. The disk is a small tmpfs in a mount
# namespace of the test's own; where none can be made the test is skipped.
#   archive_full_disk_test.sh <tarvik2-decode> <capture>
set -euo pipefail
tool=$1
capture=$2
if [ "${TARVIK_IN_NAMESPACE:-}" != 1 ]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "no mount namespace here: skipped"
    exit 77
  fi
  TARVIK_IN_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
disk=$(mktemp -d)
said=$(mktemp -d)  # what the tool says goes where there is room
trap 'umount "$disk" 2>/dev/null; rm -rf "$disk" "$said"' EXIT
if ! mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; then
  echo "no tmpfs can be mounted here: skipped"
  exit 77
fi
archive=$disk/archive.sqlite
status=0
fail() { echo "$*"; status=1; }

"$tool" --archive "$archive" --archive-summary >/dev/null 2>&1 || true  # missing: refused
"$tool" --archive "$archive" --archive-add /dev/null >/dev/null || fail "an empty add failed"
before=$("$tool" --archive "$archive" --archive-summary)
# Fill the disk but for a few pages.
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
rm -f "$disk/filler"
dd if=/dev/zero of="$disk/filler" bs=4k count=$(( $(df --output=avail -k "$disk" | tail -1) / 4 - 4 )) 2>/dev/null
set +e
"$tool" --archive "$archive" --archive-add "$capture" >"$said/out" 2>"$said/err"
code=$?
set -e
[ "$code" = 1 ] || fail "full disk: exit $code, not 1"
[ "$(wc -l <"$said/err")" = 1 ] || fail "full disk: not said once: $(cat "$said/err")"
grep -q "nothing added: database or disk is full" "$said/err" || fail "full disk: $(cat "$said/err")"
rm -f "$disk/filler"
after=$("$tool" --archive "$archive" --archive-summary)
[ "$after" = "$before" ] || fail "full disk: the archive changed: $before -> $after"
again=$("$tool" --archive "$archive" --archive-add "$capture")
whole=$(mktemp -d)
expected=$("$tool" --archive "$whole/archive.sqlite" --archive-add "$capture")
[ "$again" = "$expected" ] || fail "with room again: [$again], not [$expected]"
[ "$("$tool" --archive "$archive" --archive-summary)" = "$("$tool" --archive "$whole/archive.sqlite" --archive-summary)" ] ||
  fail "with room again: the archive differs from one added in one go"
rm -rf "$whole"
exit $status
