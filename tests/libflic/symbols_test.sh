#!/bin/sh
# The library exports only the header's flic_ functions, and depends on the C
# and C++ runtimes alone.
#   symbols_test.sh LIBRARY HEADER [sanitized]
# A sanitized build's library also needs the sanitizers' runtimes.
set -eu
library=$1
header=$2
sanitized=${3:-}
fail=0

# Every defined dynamic symbol but the version node.
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort)
declared=$(grep -o 'flic_[a-z_]*(' "$header" | tr -d '(' | sort -u)
if [ "$exported" != "$declared" ]; then
  echo "exported symbols differ from the header's functions:"
  echo "exported:"; echo "$exported"
  echo "declared:"; echo "$declared"
  fail=1
fi
if [ -z "$exported" ]; then echo "nothing exported"; fail=1; fi

soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libflic.so.0" ]; then echo "SONAME is '$soname'"; fail=1; fi
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  case $lib in
    libc.so.*|libm.so.*|libstdc++.so.*|libgcc_s.so.*|ld-linux*.so.*) ;;
    libasan.so.*|libubsan.so.*) [ -n "$sanitized" ] || { echo "depends on $lib"; fail=1; } ;;
    *) echo "depends on $lib, not only the C and C++ runtimes"; fail=1 ;;
  esac
done
if ! echo "$needed" | grep -q '^libc\.so'; then echo "no libc among: $needed"; fail=1; fi
# Position-independent: no text relocations.
if readelf -d "$library" | grep -q TEXTREL; then echo "text relocations"; fail=1; fi
exit $fail
