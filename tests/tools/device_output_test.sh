#!/bin/bash
# flitool writing to /dev/null as root: the device node stays a device. Runs
# in a private mount namespace whose /dev is a tmpfs holding a null device of
# its own, so that the machine's /dev is never at risk.
# Usage: device_output_test.sh FLITOOL DEMO.fli
set -u
flitool=$1
demo=$2
if [ "$(id -u)" != 0 ]; then
  echo "skipped: making a device node and a mount namespace needs root"
  exit 77
fi
if ! unshare -m true 2>/dev/null; then
  echo "skipped: unshare -m is not allowed here (no mount namespaces)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$demo" "$work/a.fli"
# shellcheck disable=SC2016
unshare -m --propagation private bash -c '
  set -u
  flitool=$1 work=$2
  cd "$work" || exit 1
  failures=0
  fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
  mkdir dev && mount -t tmpfs none dev && mknod -m 666 dev/null c 1 3 || exit 1
  mount --bind dev /dev || exit 1
  "$flitool" frames a.fli pictures >/dev/null 2>&1 || fail "frames of the demo"
  "$flitool" gif a.fli /dev/null >out.txt 2>err.txt || fail "gif to /dev/null: $(cat err.txt)"
  [ -c /dev/null ] || fail "gif replaced /dev/null with: $(ls -l /dev/null)"
  "$flitool" make /dev/null pictures >out.txt 2>err.txt || fail "make to /dev/null: $(cat err.txt)"
  [ -c /dev/null ] || fail "make replaced /dev/null with: $(ls -l /dev/null)"
  [ "$(ls -A /dev)" = null ] || fail "a file was left in /dev: $(ls -A /dev)"
  [ $failures = 0 ]
' bash "$flitool" "$work" || exit 1
echo "all passed"
