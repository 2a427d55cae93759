#!/usr/bin/env bash
# Installs the build into a scratch folder and checks that every desktop file
# is in its place and passes the desktop's own validators.
#   check_install.sh <build folder> <application id>
set -euo pipefail
build=$1
id=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch" cmake --install "$build" --prefix /usr > /dev/null
root="$scratch/usr"

missing=0
expect() {
  if [ ! -s "$root/$1" ]; then echo "not installed: /usr/$1"; missing=1; fi
}
expect bin/tarvik2
expect bin/tarvik2-decode
expect "share/applications/$id.desktop"
expect "share/metainfo/$id.metainfo.xml"
expect "share/mime/packages/$id.xml"
expect "share/icons/hicolor/scalable/apps/$id.svg"
for size in 16 22 24 32 48 64 128 256; do
  png="share/icons/hicolor/${size}x${size}/apps/$id.png"
  expect "$png"
  # A PNG of the size its folder names: width and height in the IHDR chunk.
  if [ -s "$root/$png" ]; then
    dims=$(od -An -tu4 --endian=big -j16 -N8 "$root/$png" | xargs)
    [ "$dims" = "$size $size" ] || { echo "$png: $dims pixels, expected $size $size"; missing=1; }
  fi
done
expect share/man/man1/tarvik2.1
expect share/man/man1/tarvik2-decode.1
[ "$missing" -eq 0 ] || exit 1

# The manual page of tarvik2-decode is its --help: every option is in it.
manual=$(sed 's/\\-/-/g' "$root/share/man/man1/tarvik2-decode.1")
for option in $("$root/bin/tarvik2-decode" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" <<< "$manual" || { echo "manual page lacks $option"; exit 1; }
done

# ... and more than its --help: what a script and an operator need besides.
for section in "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^\.SH \"\?$section\"\?\$" "$root/share/man/man1/tarvik2-decode.1" ||
    { echo "manual page lacks the section $section"; exit 1; }
done

desktop-file-validate "$root/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"

# The file type is understood: a KISS capture is known by its name.
if command -v update-mime-database > /dev/null; then
  cp -r "$root/share/mime" "$scratch/mime"
  update-mime-database "$scratch/mime"
  grep -q '^application/x-tarvik2-kiss:\*\.kss$' "$scratch/mime/globs" ||
    { echo "*.kss is not a glob of application/x-tarvik2-kiss"; exit 1; }
  grep -q 'application/x-tarvik2-kiss' "$scratch/mime/magic" ||
    { echo "no magic for application/x-tarvik2-kiss"; exit 1; }
fi
echo "desktop install check passed"
