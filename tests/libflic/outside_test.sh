#!/bin/sh
# The library as a program outside the project meets it: installed with
# `cmake --install` into a temporary prefix, a C99 program compiled with the
# flags pkg-config gives (and again through find_package(flic)), reading every
# file of the test data and the fuzz corpus with results equal to flitool's
# own reading, by path, from memory and 7 bytes a call alike, on four threads
# at once, and writing a 640x480 FLC that it reads back exact.
#   outside_test.sh BUILD_DIR SOURCE_DIR REFERENCE TESTDATA_DIR C_COMPILER
set -eu
build=$1
source=$2
reference=$3
testdata=$4
cc=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
pc=$(find "$prefix" -name flic.pc)
[ -n "$pc" ] || { echo "no flic.pc installed"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
flags=$(pkg-config --cflags flic)
libs=$(pkg-config --libs flic)
libdir=$(pkg-config --variable=libdir flic)
[ -f "$libdir/libflic.so.0" ] || { echo "pkg-config's libdir $libdir holds no libflic.so.0"; exit 1; }
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic $flags "$source/tests/libflic/outside/flic_check.c" \
  $libs -pthread -Wl,-rpath,"$libdir" -o "$work/flic_check"

# The same program through the CMake package.
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.16)
project(outside C)
find_package(flic REQUIRED)
find_package(Threads REQUIRED)
add_executable(flic_check $source/tests/libflic/outside/flic_check.c)
target_link_libraries(flic_check PRIVATE flic::flic Threads::Threads)
EOT
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  >"$work/cmake.log" 2>&1 && cmake --build "$work/project/build" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; exit 1; }

"$work/flic_check" write "$work"
"$work/project/build/flic_check" write "$work"

# The fuzz corpus, and the test data when it is there.
if [ -d "$testdata" ]; then
  set -- $(find "$testdata" -type f \( -iname '*.fli' -o -iname '*.flc' \) | sort)
else
  echo "no test data at $testdata: only the fuzz corpus is read"
  set --
fi
set -- "$@" $(find "$source/tests/fuzz/corpus" -type f | sort)
"$work/flic_check" list "$@" >"$work/library.txt"
"$reference" "$@" >"$work/flitool.txt"
if ! diff "$work/flitool.txt" "$work/library.txt" >"$work/diff.txt"; then
  echo "the library's reading differs from flitool's:"
  head -40 "$work/diff.txt"
  exit 1
fi
"$work/flic_check" threads "$@"
echo "$# files read alike"
