// The time stamp of the game log and the file listing: "dd.mm.yyyy hh:nn:ss".
#pragma once

#include "base/clock.h"
#include "text/text.h"

namespace Utils {

// "dd.mm.yyyy hh:nn:ss", each colon being the regional time separator.
platform::Text TimeStampText(const platform::DateTime& time);
// The same time stamp, added to the end of out.
void AppendTimeStamp(platform::Text& out, const platform::DateTime& time);

// The current local date and time as a time stamp.
platform::Text NowText();

}  // namespace Utils
