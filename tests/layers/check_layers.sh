#!/usr/bin/env bash
# Checks that the library's layers depend one way: no file under src/
# includes a header of a layer above its own. Prints each include that does,
# and exits 1 if there is any.
#
# Usage: check_layers.sh SOURCE_DIR   (the project's src/)
set -euo pipefail
cd "$1"

# From the bottom up.
layers=(base platform/machine platform/window platform/terminal platform/hosts display fli decode player flc
        pictures formats export encode libflic platform/views viewer)

rank_of() {
  local path=$1 i
  for i in "${!layers[@]}"; do
    case $path in "${layers[$i]}"/*) echo "$i"; return ;; esac
  done
  echo -1
}

status=0
checked=0
while IFS= read -r file; do
  own=$(rank_of "$file")
  if [ "$own" -lt 0 ]; then
    echo "$file: in no layer" >&2
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=$(rank_of "$included")
    checked=$((checked + 1))
    if [ "$target" -gt "$own" ]; then
      echo "$file includes $included, a layer above its own" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)

echo "$checked includes checked"
exit $status
