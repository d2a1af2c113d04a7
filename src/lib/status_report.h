// Kelp:Status and Kelp:StatusClear: the status screen of caches, memory and counters.
#pragma once

#include <string>
#include <vector>

#include "object/value_access.h"

namespace kelp {

struct StatusLine {
    int line;   // 1-based row of the 23 x 55 status window
    int col;    // 1-based column
    std::string text;
};
// The screen as placed text: record cache at (1,1), string cache at (13,1), memory at column 26,
// misc counters at lines 20-23.
std::vector<StatusLine> status_screen();

// Shows the screen in a message window titled "KELP STATUS INFO" and waits for a key; set by the
// text window subsystem.
using StatusShowFn = void (*)(const std::vector<StatusLine>& lines);
void set_status_display(StatusShowFn fn);

Value* kelp_status(Value* const* args);
Value* kelp_status_clear(Value* const* args);

}  // namespace kelp
