// The flush: writes every changed object back to its record and empties the caches, keeping in
// memory only what must stay (stack frames, pinned blocks, memory-only objects, arrays of the
// swap file). Before it releases an image, every memory link that still names the image (an
// object written out of a link keeps its other holders' links) takes the record's reference; the
// walk that finds them is made only once enough has been written to pay for it, and until then
// what was written stays in memory.
//
// Modes: 'r' writes back, empties and reloads the running stack frame; 'i' (idle) does the same
// but stops between its phases as soon as the user has pressed a key or clicked, so that an
// idle flush never holds up input; 'n' (final, at shutdown) writes back and releases
// everything, the caches included; any other character writes back and empties without the
// reload. It runs on the memory check's request, at the reset between runs and at shutdown,
// and for Kelp:Flush.
//
// The busy run flag guards it: a flush asked for inside a flush is refused (modes 'r' and 'i'
// with the fatal error 10201). The flag is cleared on every way out. A write that fails leaves
// its image marked changed and in memory for the next flush. An entry that finds the record
// cache full stays out of it when it can be read again from its record; an entry that must stay
// in memory and finds no room ends the run with error 10200 once the flush is over, so that the
// final flush at shutdown still writes everything.
#pragma once

#include "interp/builtins.h"

namespace kelp {

void flush(char mode);

// Steps that belong to other areas. An empty hook means that area has nothing to do yet.
struct FlushHooks {
    // The pending key or mouse code, or 0 (an idle flush stops when it is not 0). Empty: 0.
    int (*input_check)() = nullptr;
    // Commits the current window's open input field to the place it is bound to.
    void (*commit_input_field)() = nullptr;
    // Writes out one window; true while one was written (asked again until none is left).
    bool (*write_out_window)() = nullptr;
    // Clears the method-location cache (the cached places of methods are found again).
    void (*clear_method_locations)() = nullptr;
    // Makes the job's top window the current window again.
    void (*top_window_current)() = nullptr;
};
FlushHooks& flush_hooks();

// Kelp:Flush.
extern const BuiltinEntry kFlushBuiltins[];

// Connects the flush to the memory check and to the reset and shutdown steps.
void install_flush();
// What the flush remembers of its last walk of what memory holds (and the list of objects
// written since) is forgotten: the final flush, and tests once every block was released.
void forget_held_in_memory();

}  // namespace kelp
