#!/bin/bash
# Shows the demo animation in a real window on a private Xvfb server and
# compares a screenshot with the picture the decoders make after a known
# record, sampled at the centre of every display pixel as the window scales
# it; then a key ends the player with status 0.
#
# The player loops, so to hold the picture after record K still, the test
# plays a file whose first record holds the chunks of the demo's records 0 to
# K and whose second and last record is empty: later passes replay only that.
#
# Usage: demo_window_test.sh FLIPLAYER FLITOOL DEMO
set -u

player=$1 flitool=$2 demo=$3
. "$(dirname "$0")/common.sh"
record=10
prepare_window_test

# The still file: records 0..K merged into one, then an empty record.
python3 - "$demo" "$work/still.fli" "$record" <<'PY' || fail "cannot make the still file"
import struct, sys
source, target, last = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(source, "rb").read()
position, chunk_bytes, chunks = 128, b"", 0
for _ in range(last + 1):
    size, magic, count = struct.unpack_from("<IHH", data, position)
    assert magic == 0xF1FA
    chunk_bytes += data[position + 16 : position + size]
    chunks += count
    position += size
header = bytearray(data[:128])
first = struct.pack("<IHH8x", 16 + len(chunk_bytes), 0xF1FA, chunks) + chunk_bytes
empty = struct.pack("<IHH8x", 16, 0xF1FA, 0)
struct.pack_into("<IH", header, 0, 128 + len(first) + len(empty), 0xAF11)
struct.pack_into("<H", header, 6, 1)  # frames: two records
open(target, "wb").write(bytes(header) + first + empty)
PY

# The expected picture, from the demo itself.
"$flitool" frames "$demo" "$work/frames" 2>/dev/null || fail "flitool frames failed"
expected=$(printf '%s/frames/frame_%04d.png' "$work" "$record")
[ -f "$expected" ] || fail "no $expected"

start_xvfb

"$player" "$work/still.fli" </dev/null >/dev/null 2>"$work/stderr" &
player_pid=$!
window=$(window_of "$player_pid" 10)
[ -n "$window" ] || fail "no window"

# Every display pixel, sampled at the centre of the rectangle the window
# scales it to, has the expected colour.
matches() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  python3 - "$work/shot.png" "$expected" <<'PY'
import subprocess, sys

def rgb(path):
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6, width, height, maximum
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[at + 1:]

window_w, window_h, shot = rgb(sys.argv[1])
picture_w, picture_h, expected = rgb(sys.argv[2])
assert (picture_w, picture_h) == (320, 200)
# The largest centred 4:3 rectangle, sides rounded to the nearest pixel.
if window_w * 3 <= window_h * 4:
    width, height = window_w, (window_w * 3 + 2) // 4
else:
    width, height = (window_h * 4 + 1) // 3, window_h
left, top = (window_w - width) // 2, (window_h - height) // 2
wrong = 0
for row in range(200):
    y = top + (2 * row + 1) * height // 400
    for column in range(320):
        x = left + (2 * column + 1) * width // 640
        at = (y * window_w + x) * 3
        want = (row * 320 + column) * 3
        if shot[at:at + 3] != expected[want:want + 3]:
            wrong += 1
print(f"{wrong} of 64000 pixels differ in a {window_w}x{window_h} window")
sys.exit(1 if wrong else 0)
PY
}

wait_for matches || fail "the window does not show the picture after record $record"
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 700 900
wait_for matches || fail "the resized window does not show the picture after record $record"

xdotool windowfocus --sync "$window" && xdotool key q
ended() { [[ $(ps -o stat= -p "$player_pid" 2>/dev/null) != [^Z]* ]]; }
wait_for ended || fail "the player is still running after a key"
wait "$player_pid"
status=$?
player_pid=
[ "$status" = 0 ] || fail "after a key the status is $status, not 0"
[ -s "$work/stderr" ] && fail "standard error: $(cat "$work/stderr")"
echo "the demo window shows the picture after record $record"
