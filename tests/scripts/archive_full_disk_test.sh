#!/usr/bin/env bash
# A full disk during an add: the add is rolled back whole and said once; with
# room again, the same add completes. With no room at all, the archive is not
# called damaged and nothing is left beside it; nor by a backup. The disk is a small tmpfs in a mount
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

# With no room at all, a whole archive is not called damaged: the tool says
# the disk is full, changes nothing and leaves no lock index of its own.
now=$("$tool" --archive "$archive" --archive-summary)
cat "$capture" "$capture" >"$said/twice.kss"  # content not added yet
rm -f "$archive-shm" "$archive-wal"  # a reader's, left empty: no program has it open
for use in "--archive-summary" "--from-archive" "--archive-add $said/twice.kss"; do
  # What a run before freed is taken again: no room at all for each.
  dd if=/dev/zero of="$disk/filler" bs=4k conv=notrunc oflag=append 2>/dev/null || true
  set +e
  # shellcheck disable=SC2086
  "$tool" --archive "$archive" $use >"$said/out" 2>"$said/err"
  code=$?
  set -e
  [ "$code" = 1 ] || fail "no room, $use: exit $code, not 1"
  grep -q "damaged" "$said/err" && fail "no room, $use: called damaged: $(cat "$said/err")"
  grep -q "disk it lies on is full\|database or disk is full" "$said/err" || fail "no room, $use: $(cat "$said/err")"
  [ -e "$archive-shm" ] && fail "no room, $use: a lock index left: $(ls -l "$archive-shm")"
  [ -e "$archive-wal" ] && fail "no room, $use: a log left: $(ls -l "$archive-wal")"
done
rm -f "$disk/filler"
[ "$("$tool" --archive "$archive" --archive-summary)" = "$now" ] || fail "no room: the archive changed"

# A backup that finds no room leaves the old backup and nothing beside it,
# also when the copy had begun a journal: an archive larger than the copy's
# page cache, onto a disk of its own too small for it.
roomy=$(mktemp -d)
small=$(mktemp -d)
"$tool" --archive "$roomy/archive.sqlite" --archive-add "$capture" >/dev/null
sqlite3 "$roomy/archive.sqlite" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n
  WHERE i < 20000) INSERT INTO frames(id, digest, bytes) SELECT 1000000000000000000 + i, 0,
  randomblob(1000) FROM n" || fail "the archive could not be grown"
mount -t tmpfs -o size=8m tmpfs "$small"
echo "an old backup" >"$small/backup.sqlite"
set +e
"$tool" --archive "$roomy/archive.sqlite" --archive-backup "$small/backup.sqlite" 2>"$said/err"
code=$?
set -e
[ "$code" = 1 ] || fail "backup without room: exit $code, not 1"
[ "$(cat "$small/backup.sqlite")" = "an old backup" ] || fail "backup without room: the old backup changed"
left=$(cd "$small" && ls -A | grep -v -x backup.sqlite || true)
[ -z "$left" ] || fail "backup without room: left behind: $left"
umount "$small"
rm -rf "$roomy" "$small"
exit $status
