// Conversions of texts that raise EConvertError when the text is not what they take.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace platform {

// The value of a decimal text as a 32-bit signed integer (an optional sign, then
// digits); raises EConvertError "'%s' is not a valid integer value" otherwise.
std::int32_t StrToInt(const Text& text);

}  // namespace platform
