// Kelp:Status and Kelp:StatusClear: the status screen of caches, memory and counters.
#pragma once

#include <string>
#include <vector>

#include "object/value_access.h"
#include "base/ui_port.h"

namespace kelp {

// A text at a 1-based row and column of the 23 x 55 status window.
using StatusLine = UiPort::PlacedText;
// The screen as placed text: record cache at (1,1), string cache at (13,1), memory at column 26,
// misc counters at lines 20-23.
std::vector<StatusLine> status_screen();


Value* kelp_status(Value* const* args);
Value* kelp_status_clear(Value* const* args);

}  // namespace kelp
