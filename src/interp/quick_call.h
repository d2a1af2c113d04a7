// Quick calls: small arithmetic methods run on their arguments, without a frame.
//
// A method whose body is straight lines of integer arithmetic on its parameters — lines
// "parameter = expression" and a last line "Return expression", each worked out entirely by its
// line plan into steps of the operators plain_integer_operator applies (* % + - and the
// comparisons), on parameters and integer constants — reads nothing but its arguments and
// changes nothing but its own variables, and no line of it can see its frame. Called with plain
// integers, it is run here on their Values, and the frame the full call would make is never
// made; what making and dropping it leaves behind is done as the full call does it (the level
// raised and released, the frame's blocks and handle passed through the allocator, the flags
// its Return sets and its pop clears, the memory check). Whatever the full call would do
// differently takes the full call, which then starts afresh (nothing was changed yet): an
// argument that is no plain integer, a step's result beyond 32 bits, the line budget running
// out, a pending error, Break or Continue left set, a trace hook, line plans off, the stash not
// holding the frame's blocks.
//
// A method's form is worked out from its lines' prepared tokens and plans, never preparing or
// loading a line itself: only lines at hand (in memory, or in the record cache) are looked at,
// and a method is tried again once a full call has prepared and loaded its lines. The form is
// kept while the line layout epoch stands (no text changed, no line image went, no line was
// renumbered).
#pragma once

#include <cstdint>

#include "interp/calls.h"
#include "object/image.h"

namespace kelp {

// Runs the call of the method whose header is `header` quickly and gives true, or gives false
// with nothing done (the caller makes the full call). The call site's values are the arguments,
// as for call_interpreted_header; the result is the method's Return value.
bool try_quick_call(Image* header, CallSite& site, Value* result);
// The same for a call from the current frame whose arguments (the first first) were never
// pushed on it: exactly as many as the method has parameters, each a value that stands for
// itself (what binding it by value gives).
bool try_quick_call_on(Image* header, const Value* const* args, int nargs, Value* result);

// Whether calls may be quick (on by default; off, every call is a full call, which is how the
// two are compared).
void set_quick_calls(bool on);
// How many calls were quick so far.
uint64_t quick_call_count();

}  // namespace kelp
