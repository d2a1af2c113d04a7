// Objects that programs let go of: the structures a method makes with New (and the arrays a
// subscript makes) live only in memory until something writes them, and nothing frees them when
// the frame that held them goes. Each Value a frame or a variable drops that names such an
// object is noted; once enough are noted, one pass marks every object that can still be
// reached (the global variables, the stacks of both jobs and their trace frames and return
// values, the windows' structures, every image in the record cache, and whatever C++ code
// holds while program code runs), and the noted objects it did not reach are freed, with the
// objects of the same kind only they reached. The pass costs as much as the objects it marks,
// so it waits for more notes the more it marks: what it costs stays in proportion to what is
// dropped.
//
// Only objects that are certainly the program's own are freed: never-written structures made
// by New and small never-written arrays made by a subscript (no pages). Everything else that
// is dropped stays as before (the flush and Kelp:Del deal with it).
#pragma once

#include <cstddef>

#include "object/value_access.h"

namespace kelp {

// A Value that a frame or a variable no longer holds (anything; only what names a memory-only
// structure or array is kept).
void note_dropped_object(const Value* v);
// At a point where no C++ code holds an object Value that the marking cannot see (see
// HeldObjects): frees the noted objects nothing reaches, when enough are noted.
void collect_dropped_objects();

// While one lives, the objects C++ code holds are not collected: a built-in that runs program
// code (Arr:Sort's command, Kelp:Do, events) keeps its arguments in C++ only.
struct HoldingObjects {
    HoldingObjects();
    ~HoldingObjects();
    HoldingObjects(const HoldingObjects&) = delete;
    HoldingObjects& operator=(const HoldingObjects&) = delete;
};

// For tests: how many notes wait, and how many objects collection has freed so far.
size_t dropped_objects_waiting();
size_t dropped_objects_freed();
// Every note forgotten (after the run's memory was released).
void forget_dropped_objects();

}  // namespace kelp
