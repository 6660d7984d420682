#!/bin/bash
# flitool starts without FFmpeg's libraries and loads them, through its video
# module, only to make a video; without the module, video says why in one
# line and leaves nothing behind, and every other command still works.
# Usage: video_module_test.sh FLITOOL MODULE MODULE_DIR DEMO.fli
# (MODULE_DIR: the module's folder relative to the prefix, as installed)
set -u
flitool=$(realpath "$1")
module=$(realpath "$2")
module_dir=$3
demo=$(realpath "$4")
. "$(dirname "$0")/../e2e/common.sh"
keep_going=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
needed() {  # the shared libraries a file names as needed
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

needed "$flitool" | grep -q '^libav' && fail "flitool links FFmpeg: $(needed "$flitool" | grep '^libav' | xargs)"
needed "$module" | grep -q '^libavcodec' || fail "the module does not link libavcodec"

# As installed: bin/flitool and the module in its folder.
mkdir -p "$work/bin" "$work/$module_dir"
cp "$flitool" "$work/bin/flitool"
cp "$demo" "$work/a.fli"
cd "$work" || exit 1
bin/flitool info a.fli >/dev/null 2>err.txt || fail "info without the module: $(cat err.txt)"
bin/flitool video a.fli out.mp4 >/dev/null 2>err.txt
status=$?
[ "$status" = 1 ] || fail "video without the module: status $status"
[ "$(wc -l <err.txt)" = 1 ] || fail "video without the module: $(cat err.txt)"
grep -q "^flitool: out.mp4: video needs FFmpeg's libraries, which cannot be loaded: " err.txt ||
  fail "video without the module says: $(cat err.txt)"
[ -z "$(ls -A | grep -v -x -e bin -e lib -e a.fli -e err.txt)" ] || fail "left behind: $(ls -A)"

cp "$module" "$module_dir/"
bin/flitool video a.fli out.mp4 >/dev/null 2>err.txt || fail "video with the module: $(cat err.txt)"
[ "$(head -c 8 out.mp4 | tail -c 4)" = ftyp ] || fail "video with the module wrote no MP4"

passes "all passed"
