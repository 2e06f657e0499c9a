// A shared library that is not the program's sound module: it has no sound entry point.
// The sound module built against it cannot be loaded once it is out of reach.
extern "C" __attribute__((visibility("default"))) int other_library_value() { return 1; }
