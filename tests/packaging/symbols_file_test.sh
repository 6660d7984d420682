#!/bin/sh
# libflic0's symbols file lists exactly what the library exports, so that a
# function added to the library is not left out of the package's symbols.
#   symbols_file_test.sh LIBRARY SYMBOLS_FILE
set -eu
library=$1
symbols=$2
exported=$(readelf --dyn-syms -W "$library" |
  awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && NF >= 8 { print $8 }' |
  sed -e 's/@@/@/' -e 's/^\([^@]*\)$/\1@\1/' | sort)
listed=$(sed -n 's/^ \([^ ]*\) .*/\1/p' "$symbols" | sort)
if [ -z "$exported" ] || [ "$exported" != "$listed" ]; then
  echo "the library exports:" >&2
  echo "$exported" >&2
  echo "the symbols file lists:" >&2
  echo "$listed" >&2
  exit 1
fi
