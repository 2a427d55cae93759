#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get, starts both installed
# programs from their installed paths and removes the package again.
#   scripts/package-test.sh [build folder]     (default: build)
# Needs root or sudo. The window is started on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sample=$PWD/samples/pass_20170304.kss

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# The test build's folder when given (CI gives it): its objects are the
# package's, and only what is out of date is built again.
. scripts/build-env.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja "${ccache_args[@]}"
nice cmake --build "$build" -j1
rm -f "$build"/tarvik2_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(realpath "$build"/tarvik2_*.deb)
echo "package: $deb"

# One version, project()'s, in the package, the programs and the manual page.
version=$(sed -n 's/^project(tarvik2 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] \
  || { echo "package version $(dpkg-deb -f "$deb" Version), project version $version"; exit 1; }

# Exact run-time dependencies: the Qt libraries the programs link, Qt's
# platform plugins and the layout's fonts; nothing from the build or tests.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in libqt6widgets6 libqt6charts6 libqt6core6 qt6-qpa-plugins fonts-urw-base35; do
  grep -q "\b$need\b" <<< "$depends" || { echo "missing run-time dependency $need"; exit 1; }
done
for never in direwolf -dev cmake libgtest libbenchmark; do
  if grep -q -- "$never" <<< "$depends"; then echo "needless dependency $never"; exit 1; fi
done

cleanup() { DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq tarvik2 > /dev/null || true; }
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" > /dev/null

# A user of his own: settings and recent files go to a scratch home.
home=$(mktemp -d)
trap 'cleanup; rm -rf "$home"' EXIT

[ "$(command -v tarvik2-decode)" = /usr/bin/tarvik2-decode ]
[ "$(/usr/bin/tarvik2-decode --version)" = "tarvik2-decode $version" ]
HOME=$home /usr/bin/tarvik2-decode "$sample" > "$home/pass.jsonl"
head -n 1 "$home/pass.jsonl" | grep -q '^{"group":"beacon","position":1,'
tail -n 1 "$home/pass.jsonl" | grep -q '^{"bulletins":'
echo "tarvik2-decode: $(wc -l < "$home/pass.jsonl") JSON lines"

status=$(cd "$home" && HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen \
  timeout 60 /usr/bin/tarvik2 --quit-after-start "$sample")
echo "tarvik2: $status"
grep -q "^$sample: [1-9][0-9]* beacon" <<< "$status"
[ -s "$home/.config/tarvik2/recent.ini" ] || { echo "recent files not kept"; exit 1; }

for f in /usr/share/applications/org.tarvik2.TelemetryDecoder.desktop \
         /usr/share/metainfo/org.tarvik2.TelemetryDecoder.metainfo.xml \
         /usr/share/icons/hicolor/256x256/apps/org.tarvik2.TelemetryDecoder.png \
         /usr/share/man/man1/tarvik2-decode.1.gz /usr/share/man/man1/tarvik2.1.gz; do
  [ -s "$f" ] || [ -s "${f%.gz}" ] || { echo "not installed: $f"; exit 1; }
done
zcat -f /usr/share/man/man1/tarvik2.1* | sed -n 1p | grep -qF "\"tarvik2 $version\"" \
  || { echo "the manual page does not say version $version"; exit 1; }
echo "package test passed"
