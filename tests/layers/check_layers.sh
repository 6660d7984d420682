#!/usr/bin/env bash
# Checks that the library's layers depend one way: no file under src/
# includes a header of a layer above its own, nor of a layer below that its
# own keeps clear of. Prints each include that does, and exits 1 if there is
# any.
#
# Usage: check_layers.sh SOURCE_DIR   (the project's src/)
set -euo pipefail
cd "$1"

# From the bottom up. The format's facts stand on base/ alone; the chunk
# decoders hold the frame data buffer they read, which the player's loader,
# above them, fills.
layers=(base fli platform/machine platform/window platform/terminal platform/hosts display decode
        player flc pictures formats export encode libflic platform/views viewer)

# Layers below a room that it must not include all the same: the emulated
# machine is the player's, and the outside formats know nothing of the
# picture interface.
forbidden=(
  "flc platform/machine"
  "formats platform/machine"
  "export platform/machine"
  "encode platform/machine"
  "formats pictures"
)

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
    for rule in "${forbidden[@]}"; do
      read -r room kept_clear <<<"$rule"
      case $file in "$room"/*) ;; *) continue ;; esac
      case $included in "$kept_clear"/*) ;; *) continue ;; esac
      echo "$file includes $included, which $room/ keeps clear of" >&2
      status=1
    done
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)

echo "$checked includes checked"
exit $status
