#!/bin/bash
# Under a limit on its memory, a video whose encoder cannot have what it
# needs ends with flitool's one line for it (the encoder's own line may come
# first), status 1 and nothing left behind. Not under the sanitizer, whose
# shadow memory does not fit such a limit.
# Usage: video_memory_test.sh FLITOOL
set -u
flitool=$(realpath "$1")
. "$(dirname "$0")/../e2e/common.sh"
keep_going=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# An FLC of one 4096 x 4096 black frame, and its ring record: a video of
# 8192 x 8192 (each pixel as 2 x 2), for which x264 asks for gigabytes.
frame_record() {  # record with $1 chunks of $2 bytes in all
  le32 $((16 + $2)); le16 $((0xF1FA)); le16 "$1"; head -c 8 /dev/zero
}
{
  le32 $((128 + 16 + 6 + 16)); le16 $((0xAF12)); le16 1; le16 4096; le16 4096; le16 8; le16 0; le32 100
  head -c $((128 - 20)) /dev/zero
  frame_record 1 6; le32 6; le16 13
  frame_record 0 0
} >large.flc
[ "$(stat -c %s large.flc)" = 166 ] || fail "the FLC is $(stat -c %s large.flc) bytes"
"$flitool" info large.flc >/dev/null 2>err.txt || fail "the FLC is not read: $(cat err.txt)"

(ulimit -v 1000000 && exec "$flitool" video large.flc out.mp4) >/dev/null 2>err.txt
status=$?
[ "$status" = 1 ] || fail "status $status: $(cat err.txt)"
[ "$(tail -n 1 err.txt)" = "flitool: out of memory" ] || fail "says: $(cat err.txt)"
# At most the encoder's own line before it.
[ "$(grep -v -c -e '^flitool: out of memory$' -e '^x264 \[error\]: ' err.txt)" = 0 ] ||
  fail "more lines: $(cat err.txt)"
[ -z "$(ls -A | grep -v -x -e large.flc -e err.txt)" ] || fail "left behind: $(ls -A)"

passes "all passed"
