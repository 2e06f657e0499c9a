// Compiled by CTest, never built into a program: a literal becomes a program text when it
// is compiled, and one that Windows-1251 cannot hold stops the compilation.
#include "text/text.h"

using namespace platform::literals;

#ifdef OUTSIDE_THE_CODE_PAGE
platform::Text Greeting() { return "Игра 日本"_ansi; }
#else
platform::Text Greeting() { return "Игра «в 15» — №1"_ansi; }
#endif
