#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the default build,
# the sanitizer build (address and undefined behaviour), and the fuzz target
# over its corpus. Warnings are errors when CI is set.
set -euo pipefail
cd "$(dirname "$0")/.."

# The real test files: FLI_TESTDATA_DIR, or ../shared/testdata beside the
# project. Without them the tests that need them are skipped.
export FLI_TESTDATA_DIR=${FLI_TESTDATA_DIR:-$(realpath -m ../shared/testdata)}
if [ -d "$FLI_TESTDATA_DIR" ]; then
  echo "== test data: $FLI_TESTDATA_DIR" >&2
else
  echo "== test data: $FLI_TESTDATA_DIR is missing: the tests that need the real files are skipped" \
    "(set FLI_TESTDATA_DIR to point at another folder)" >&2
fi

scripts/install-deps.sh

echo "== format" >&2
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

# Each build is configured in place, so that a build left by an earlier run
# (or by scripts/play-demo.sh) is brought up to date rather than made anew.
# The tests of the sources alone (label "sources": the layer check, the
# completion, the MIME definition, a configure without Google Benchmark) give
# the same answer in every build, and run in the first only.
started=$SECONDS
for preset in default sanitizer; do
  echo "== $preset build" >&2
  cmake --preset "$preset" -DFLI_WERROR="$werror" -DFLI_TESTDATA_DIR="$FLI_TESTDATA_DIR" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  echo "== $preset tests" >&2
  once=()
  [ "$preset" = default ] || once=(-LE '^sources$')
  ctest --preset "$preset" -j"$jobs" "${once[@]}" </dev/null
  echo "== $preset: $((SECONDS - started)) s" >&2
  started=$SECONDS
done

# The fuzz target runs each input of its corpus once; fuzzing itself is done by hand.
echo "== fuzz corpus" >&2
cmake --preset fuzz -DFLI_WERROR="$werror" -DFLI_TESTDATA_DIR="$FLI_TESTDATA_DIR" >/dev/null
cmake --build --preset fuzz -j"$jobs" --target fli_fuzzer
ctest --test-dir build/fuzz -R '^fuzz_corpus$' --output-on-failure </dev/null
echo "== fuzz: $((SECONDS - started)) s; all: $SECONDS s" >&2
