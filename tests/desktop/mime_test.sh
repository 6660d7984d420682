#!/bin/bash
# The shared MIME definition as the desktop reads it: `gio info` names
# video/x-flic for FLI and FLC files copied to names without an extension,
# and not for random files of the same sizes, nor for files with the magic
# number at byte 4 but no record at byte 132.
#
# Usage: mime_test.sh MIME_XML DEMO_FLI [TESTDATA_DIR]
#        mime_test.sh --installed DEMO_FLI [TESTDATA_DIR]
# The first installs MIME_XML into a temporary data folder, beside the
# system's own; the second asks the system's database as it is (the
# package's check, after installing it).
set -u

for program in gio python3; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIP: $program is not installed"
    exit 77
  fi
done
mime_xml=$1
demo=$(realpath "$2")
# The test data folder as the rest of the tests find it: ../shared/testdata
# beside the project unless FLI_TESTDATA_DIR says otherwise.
testdata=${3:-${FLI_TESTDATA_DIR:-$(realpath -m "$(dirname "$0")/../../../shared/testdata")}}
if [ "$mime_xml" != --installed ]; then
  if ! command -v update-mime-database >/dev/null; then
    echo "SKIP: update-mime-database is not installed"
    exit 77
  fi
  mime_xml=$(realpath "$mime_xml")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if [ "$mime_xml" != --installed ]; then
  # Our definition alone in its own folder; the system's stays in
  # XDG_DATA_DIRS, so that its rules are asked as on a desktop. Syncing every
  # file written is for the system's database, not for a test's.
  mkdir -p "$work/data/mime/packages"
  cp "$mime_xml" "$work/data/mime/packages/"
  if ! PKGSYSTEM_ENABLE_FSYNC=0 update-mime-database "$work/data/mime" >"$work/update.log" 2>&1; then
    cat "$work/update.log"
    fail "update-mime-database refused $mime_xml"
    exit 1
  fi
  export XDG_DATA_HOME="$work/data"
  export XDG_DATA_DIRS=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
fi

# Content types of many files with one gio call: "FILE TYPE" lines.
content_types() {
  gio info -a standard::content-type "$@" | awk '
    /^local path: / { path = substr($0, 13) }
    /standard::content-type: / { print path, $2 }'
}

# The animations, copied to names without an extension.
mkdir "$work/animations"
sizes=()
cp "$demo" "$work/animations/demo"
sizes+=("$(stat -c %s "$demo")")
for name in real/a.fli flc/2422.flc flc/hopper.fli; do
  if [ -f "$testdata/$name" ]; then
    base=$(basename "$name")
    cp "$testdata/$name" "$work/animations/${base%.*}"
    sizes+=("$(stat -c %s "$testdata/$name")")
  else
    echo "not there, not checked: $testdata/$name"
  fi
done
while read -r path type; do
  [ "$type" = video/x-flic ] || fail "$(basename "$path"): $type, not video/x-flic"
done < <(content_types "$work"/animations/*)
echo "animations: ${#sizes[@]} checked"

# 1000 random files of those sizes, from a fixed seed, and 100 with the magic
# number at byte 4 and no record at byte 132.
mkdir "$work/random"
python3 - "$work/random" "${sizes[@]}" <<'PYTHON'
import random, struct, sys
folder, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
generator = random.Random(27)
for i in range(1000):
    with open(f"{folder}/random{i:04}", "wb") as f:
        f.write(generator.randbytes(sizes[i % len(sizes)]))
for i in range(100):
    data = bytearray(generator.randbytes(sizes[i % len(sizes)]))
    data[4:6] = struct.pack("<H", (0xAF11, 0xAF12)[i % 2])
    # Any record type but the two, some of them close to one.
    while struct.unpack_from("<H", data, 132)[0] in (0xF1FA, 0xF100):
        data[132:134] = generator.randbytes(2)
    if i % 4 == 0:
        data[132:134] = struct.pack("<H", (0xF1FB, 0xF101, 0xFAF1, 0x00F1)[(i // 4) % 4])
    with open(f"{folder}/magic{i:03}", "wb") as f:
        f.write(data)
PYTHON
checked=0
while read -r path type; do
  checked=$((checked + 1))
  [ "$type" != video/x-flic ] || fail "$(basename "$path"): video/x-flic"
done < <(content_types "$work"/random/*)
[ "$checked" = 1100 ] || fail "gio told of $checked files of 1100"
echo "random files: $checked checked"

[ "$failures" = 0 ] || exit 1
echo "PASS"
