#!/bin/sh
# Compiles the board's header with its largest side raised by one, into a copy of the core
# made for the purpose. Usage: board_limits.sh <compiler> <core folder> <board side>
#   board side "same":   the board keeps its size; the compiler must refuse the header.
#   board side "raised": the board grows with the side; the header must compile.
set -eu
compiler=$1
core=$2
board=$3
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/core"
cp "$core"/*.h "$tree/core/"
side=$(sed -n 's/^constexpr std::int32_t MaxSide = \([0-9]*\);$/\1/p' "$core/board.h")
cells=$(sed -n 's/^constexpr std::int32_t BoardSide = \([0-9]*\);$/\1/p' "$core/board.h")
if [ -z "$side" ] || [ -z "$cells" ]; then
  echo "MaxSide or BoardSide not found" >&2
  exit 2
fi
sed -i "s/^constexpr std::int32_t MaxSide = $side;\$/constexpr std::int32_t MaxSide = $((side + 1));/" \
  "$tree/core/board.h"
if [ "$board" = raised ]; then
  sed -i "s/^constexpr std::int32_t BoardSide = $cells;\$/constexpr std::int32_t BoardSide = $((cells + 1));/" \
    "$tree/core/board.h"
fi
# The tile count's range moves with the side; only the board's tie to the side is asked here.
sed -i 's/^static_assert(MinTiles == .*$//' "$tree/core/board.h"
printf '#include "core/board.h"\nint main() { return Unit1::MaxSide; }\n' >"$tree/use.cpp"
exec "$compiler" -std=c++20 -fsyntax-only -I"$tree" "$tree/use.cpp"
