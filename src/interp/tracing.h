// Tracing: the steps the debugger takes part in while a program runs, the breakpoints and the
// break key. Nothing is traced until the debugger or the program arms them; while nothing is
// armed the line boundaries do not look here at all (the attention word's trace bit is clear).
#pragma once

#include "object/builtins.h"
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

// The most breakpoints of each kind (a twentieth is error 720).
constexpr int kMaxBreakpoints = 19;

// The trace hook of the interpreter (what set_trace_line installs while the step flag, a
// breakpoint or the break key asks for it): decides whether the program stops before `line`
// and then raises the event "trace" with "do", which reaches Trace:Do.
void trace_stop_check(Image* line);
// The break key arrived (the window system, while the program runs): the next line stops.
void note_break_key();
// The break key read by a key wait (trace_hooks().start_debugger): the program stops there,
// unless a line boundary took that press already.
void stop_for_break_key();

// Line breakpoints, for the edit fields: whether `line` (a line of a text) carries one, and
// moving those of `text` at or after line `at` by n lines when lines are inserted or deleted.
bool is_line_breakpoint(const Value* line);
void shift_line_breakpoints(const Value* text, int at, int n);
// A text is deleted: its line breakpoints go, as Trace:Del of its first line removes them.
void forget_text_breakpoints(const Value* first_line);
int line_breakpoint_count();
int level_breakpoint_count();

// Trace:On, Off, Add, Del, Do, End.
extern const BuiltinEntry kTraceBuiltins[];

// For tests: no breakpoints, the step flag and the break key cleared, the hook disarmed.
void forget_trace_state();

}  // namespace kelp
