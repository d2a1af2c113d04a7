// Dates and times: day numbers, formats and the system clock.
#pragma once

#include <cstdint>

namespace kelp {

// Text of a day number / a time in the current default format (valid until the next call).
const char* date_default_text(int32_t day);
const char* time_default_text(int32_t time);

}  // namespace kelp
