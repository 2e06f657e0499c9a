// The project's assertion: GAME_ASSERT(condition, why) checks a rule the code relies on in
// debug and sanitizer builds and ends the process with the file, line, condition and why
// when it does not hold. Builds with NDEBUG (release, package) compile it out: the condition
// is not evaluated, only checked by the compiler.
#pragma once

namespace platform {

[[noreturn]] void AssertionFailed(const char* condition, const char* why, const char* file,
                                  int line);

}  // namespace platform

#ifdef NDEBUG
#define GAME_ASSERT(condition, why) static_cast<void>(sizeof((condition) ? 1 : 0))
#else
#define GAME_ASSERT(condition, why)   \
  ((condition) ? static_cast<void>(0) \
               : ::platform::AssertionFailed(#condition, why, __FILE__, __LINE__))
#endif
