#!/usr/bin/env bash
# Audio reception against atest on the same recordings: the sample pass's
# frames made audio with gen_packets at 1200 and 9600 bd, with noise; frames
# decoded by each (and whether every frame atest finds is ours, byte for
# byte), then the speed on a ten-minute 1200 bd recording as a multiple of
# real time. Usage: bench/audio_bench.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
tool="$build/tools/tarvik2-decode"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bench/make_audio_inputs" "$here/samples/pass_20170304.kss" "$work" > /dev/null

# Hex of every data frame: atest -h dumps, and our recording's KISS frames.
atest_frames() {  # file baud options...
  local f="$1" b="$2"; shift 2
  atest -B "$b" -h "$@" "$f" 2>/dev/null | python3 -c '
import sys, re
frames, cur = [], []
for line in sys.stdin:
    m = re.match(r"\s+[0-9a-f]{3}:\s+((?:[0-9a-f]{2} )+)", line)
    if m: cur += m.group(1).split(); continue
    if line.startswith("------") and cur: frames.append("".join(cur)); cur = []
print("\n".join(frames))'
}
our_frames() {  # capture
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for part in data.split(b"\xc0"):
    if not part or part[0] & 0x0f == 9: continue
    body = part[1:].replace(b"\xdb\xdc", b"\xc0").replace(b"\xdb\xdd", b"\xdb")
    print(body.hex())
PY
}

printf "%-26s %8s %8s %8s %s\n" recording frames atest ours "atest's frames among ours"
for f in "$work"/pass-*.wav; do
  name="$(basename "$f")"
  baud="${name#pass-}"; baud="${baud%%-*}"
  best=0; bestOpts=""
  # atest with each setting that may help; the best count is compared.
  if [ "$baud" = 1200 ]; then sets=("-P E+" "-P DE+ -D 1" "-P E+ -F 1" "-P E" "-P E -F 1"); else sets=("" "-F 1" "-F 2"); fi
  for opts in "${sets[@]}"; do
    # shellcheck disable=SC2086
    n="$(atest_frames "$f" "$baud" $opts | grep -c . || true)"
    if [ "$n" -gt "$best" ]; then best="$n"; bestOpts="$opts"; fi
  done
  rm -f "$work/ours.kss"
  "$tool" --audio-file "$f" --modem "$baud" --start-time "2017-03-04 10:15:00" --no-archive \
    --record "$work/ours.kss" > /dev/null 2>&1
  our_frames "$work/ours.kss" | sort > "$work/ours.txt"
  # shellcheck disable=SC2086
  atest_frames "$f" "$baud" $bestOpts | sort > "$work/atest.txt"
  missing="$(comm -23 "$work/atest.txt" "$work/ours.txt" | grep -c . || true)"
  printf "%-26s %8s %8s %8s %s\n" "$name" 100 "$best" "$(grep -c . "$work/ours.txt" || true)" \
    "$([ "$missing" = 0 ] && echo yes || echo "no: $missing missing") (atest ${bestOpts:-defaults})"
done

long="$work/ten-minutes-1200.wav"
seconds=635.9  # make_audio_inputs: 115 frames, 4.8 s apart
/usr/bin/time -f "%e" -o "$work/time" "$tool" --audio-file "$long" --start-time "2017-03-04 10:15:00" \
  --no-archive > "$work/long.jsonl" 2> /dev/null
elapsed="$(cat "$work/time")"
echo "ten minutes at 1200 bd: $(grep -c . "$work/long.jsonl") frames in ${elapsed} s," \
  "$(python3 -c "print(round($seconds / max($elapsed, 0.001), 1))")x real time"

# UDP audio at the pace of real time, as an SDR program sends it: a whole
# pass with noise, against atest on the same audio.
pass="$work/pass-1200-noise20.wav"
port="$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$tool" --audio-udp "$port" --no-archive --record "$work/udp.kss" > /dev/null 2> "$work/udp.err" &
listener=$!
for _ in $(seq 100); do grep -q "receiving from" "$work/udp.err" && break; sleep 0.1; done
python3 - "$pass" "$port" <<'PY'
import socket, sys, time, wave
w = wave.open(sys.argv[1])
rate, step = w.getframerate(), w.getframerate() // 50
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
start = time.monotonic()
sent = 0
while True:
    data = w.readframes(step)
    if not data: break
    s.sendto(data, ("127.0.0.1", int(sys.argv[2])))
    sent += len(data) // 2
    delay = start + sent / rate - time.monotonic()
    if delay > 0: time.sleep(delay)
PY
sleep 2
kill -TERM "$listener"; wait "$listener" || true
our_frames "$work/udp.kss" | sort > "$work/ours.txt"
atest_frames "$pass" 1200 -P E+ | sort > "$work/atest.txt"
missing="$(comm -23 "$work/atest.txt" "$work/ours.txt" | grep -c . || true)"
echo "UDP audio at real-time pace, $(basename "$pass"): $(grep -c . "$work/ours.txt" || true) frames," \
  "atest -P E+ $(grep -c . "$work/atest.txt" || true); atest's frames missing from ours: $missing"
