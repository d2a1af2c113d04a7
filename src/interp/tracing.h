// Tracing: the steps the debugger takes part in while a program runs. Nothing is traced until
// the debugger sets them.
#pragma once

#include "object/image.h"

namespace kelp {

struct TraceHooks {
    // Called before every executed line that is not a New line (after a pending error was
    // shown); it may stop the program for the debugger. None: no tracing. Set it with
    // set_trace_line, which tells the line boundaries (the attention word).
    void (*trace_line)(Image* line) = nullptr;
    // Called when a method's block has ended. None: no trace "end" event.
    void (*trace_block_end)() = nullptr;
    // Ctrl-break read while the program runs with its own windows: starts the debugger
    // (Trace:Do). None: ctrl-break is read as the key ctrl_break_key.
    void (*start_debugger)() = nullptr;
};
TraceHooks& trace_hooks();
void set_trace_line(void (*hook)(Image* line));

}  // namespace kelp
