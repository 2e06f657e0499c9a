#!/bin/sh
# Configures, builds and tests the log store alone (this folder's CMakeLists.txt) in a
# fresh build folder; says which step failed.
# Usage: alone.sh CMAKE CTEST SOURCE BUILD [CMAKE-OPTION...]
set -u
cmake=$1 ctest=$2 source=$3 build=$4
shift 4
rm -rf "$build"
"$cmake" -S "$source" -B "$build" "$@" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; echo "the store's build without Qt did not configure"; exit 1; }
"$cmake" --build "$build" >"$build.build.log" 2>&1 ||
  { tail -n 40 "$build.build.log"; echo "the store's build without Qt did not build"; exit 1; }
"$ctest" --test-dir "$build" --output-on-failure -j4
