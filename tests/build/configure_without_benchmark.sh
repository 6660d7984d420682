#!/bin/bash
# A configure without Google Benchmark (as for a user who only installs)
# succeeds and says once that the benchmarks are skipped.
# Usage: configure_without_benchmark.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! output=$(cmake -S "$source_dir" -B "$work/build" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON 2>&1); then
  echo "FAIL: the configure failed without Google Benchmark:"
  echo "$output"
  exit 1
fi
count=$(grep -c "Google Benchmark not found: the benchmarks in bench/ are skipped" <<<"$output")
if [ "$count" -ne 1 ]; then
  echo "FAIL: expected the skip message once, found it $count times:"
  echo "$output"
  exit 1
fi
if [ -e "$work/build/bench" ]; then
  echo "FAIL: the benchmarks were configured without Google Benchmark"
  exit 1
fi
echo "ok: configured without Google Benchmark, benchmarks skipped"
