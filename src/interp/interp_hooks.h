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
    void (*close_windows)(int level) = nullptr;
    void (*close_data_files)(int level) = nullptr;
    void (*leave_class_files)(int level) = nullptr;

    // --- tracing: called before every executed line that is not a New line (after a pending
    // error was shown); it may stop the program for the debugger. Empty: no tracing.
    void (*trace_line)(Image* line) = nullptr;
    // Called when a method's block has ended. Empty: no trace "end" event.
    void (*trace_block_end)() = nullptr;

    // --- input fields: a variable or member was assigned; the window that edits it as its
    // input field refreshes its display. Empty: no input field is edited.
    void (*assigned)(const Value* slot) = nullptr;
    // Whether the current window holds an input state (a key no handler took then goes to the
    // editor keys). Empty: never.
    bool (*input_being_edited)() = nullptr;

    // --- actions of menu entries and buttons: the wait cursor while the action runs, and the
    // screen given back to the current job afterwards. Empty: nothing to show.
    void (*wait_cursor)(bool on) = nullptr;
    void (*give_screen_back)() = nullptr;

    // --- Kelp:Do: the text expansion of window texts (brace groups replaced by the text of
    // their value). Empty: the interpreter's own expansion of brace groups is used.
    bool (*expand_text)(const char* text, std::string* out) = nullptr;
};
InterpHooks& interp_hooks();

}  // namespace kelp
