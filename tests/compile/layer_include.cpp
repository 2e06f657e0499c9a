// One include, compiled the way one library compiles its own files (tests/CMakeLists.txt
// names the library and the header): a header of a layer below it or of its own compiles,
// a header of a layer above it is not found.
#include LAYER_HEADER
