#!/bin/bash
# flitool writing at a name in a folder everyone may write into (as /tmp),
# where another user has put a link or a FIFO: it is refused in one line with
# status 1, and nothing is written anywhere. The user's own link is followed.
# As root, who can give a link to another user (lchown); skipped otherwise.
# Usage: shared_folder_output_test.sh FLITOOL DEMO.fli
set -u
flitool=$1
demo=$2
if [ "$(id -u)" != 0 ]; then
  echo "skipped: giving a link to another user (lchown) needs root"
  exit 77
fi
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
cp "$demo" a.fli
mkdir -m 1777 shared && mkdir -m 700 private || exit 1
echo kept >private/theirs.txt
ln -s "$work/private/theirs.txt" shared/out.webp
chown -h 65534:65534 shared/out.webp || exit 1
mkfifo shared/out.gif && chown 65534:65534 shared/out.gif || exit 1
# A reader holds the FIFO open, so that a run that wrote into it would not wait.
exec 3<>shared/out.gif

timeout 60 "$flitool" webp a.fli shared/out.webp >out.txt 2>err.txt
status=$?
[ $status = 1 ] || fail "webp through another user's link: status $status, wanted 1"
[ "$(cat err.txt)" = "flitool: shared/out.webp: is another user's link in a folder everyone may write into; name another output" ] ||
  fail "webp through another user's link said: $(cat err.txt)"
[ "$(cat private/theirs.txt)" = kept ] || fail "the link's target was replaced"
[ -L shared/out.webp ] || fail "the link is gone"

timeout 60 "$flitool" gif a.fli shared/out.gif >out.txt 2>err.txt
status=$?
[ $status = 1 ] || fail "gif into another user's FIFO: status $status, wanted 1"
[ "$(cat err.txt)" = "flitool: shared/out.gif: is another user's FIFO in a folder everyone may write into; name another output" ] ||
  fail "gif into another user's FIFO said: $(cat err.txt)"
timeout 0.5 head -c 1 <&3 >fifo.txt 2>/dev/null
[ -s fifo.txt ] && fail "something was written into the FIFO"
left=$(find shared private -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "private/theirs.txt shared/out.gif shared/out.webp " ] || fail "files were left: $left"

# Given to the user, the link is followed.
chown -h 0:0 shared/out.webp
"$flitool" webp a.fli shared/out.webp >out.txt 2>err.txt || fail "webp through the user's own link: $(cat err.txt)"
[ "$(head -c 4 private/theirs.txt)" = RIFF ] || fail "the user's own link's target is no WebP"
[ -L shared/out.webp ] || fail "the user's own link is gone"

[ $failures = 0 ] || exit 1
echo "all passed"
