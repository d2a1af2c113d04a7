// Steps of the interpreter core that belong to areas built on top of it (windows, input fields,
// data files, class files, tracing). Each area fills in its hook; an empty hook means the area
// has nothing to do yet, as each comment says.
#pragma once

#include <string>

#include "object/image.h"

namespace kelp {

struct InterpHooks {
    // --- leaving a stack level (frame pop, reset, shutdown): what was opened at `level` or
    // above. Empty: nothing of that kind is open.
    void (*close_data_files)(int level) = nullptr;
    void (*leave_class_files)(int level) = nullptr;

    // --- tracing: called before every executed line that is not a New line (after a pending
    // error was shown); it may stop the program for the debugger. Empty: no tracing.
    void (*trace_line)(Image* line) = nullptr;
    // Called when a method's block has ended. Empty: no trace "end" event.
    void (*trace_block_end)() = nullptr;

};
InterpHooks& interp_hooks();

}  // namespace kelp
