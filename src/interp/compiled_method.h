// Methods run from one compiled form.
//
// The first time a method runs, its lines are compiled into one form: a list of steps per line,
// made by walking each line's prepared tokens from right to left once, on symbols, exactly as
// the evaluator walks them on values. Every push the walk would make onto the frame, every call
// it would make where it makes it, every application of operators over the same stretch of the
// frame becomes a step, so that running the steps leaves the frame, the variables, the errors
// and the calls as the walk does, in the same order; only the looking (token kinds, names, the
// next line) is done once. Variable names become slots (element indexes of the frame), found
// from the header's parameters and the New lines; a slot is trusted while the frame is laid out
// as the method expects (one check: the frame's base after each New line and at entry, and the
// frame layout epoch), and otherwise the name is looked up as the walk looks it up. Blocks
// (If and Else, While, For) become jumps; the Break, Continue and stop flags are tested after
// every line that can set them.
//
// The form lives beside the method's line images, not in them: reading a line's words or a
// flush dropping its images does not touch it. It is dropped when the method's text is
// written (text_write_count). A method with a line the compiler does not take (a Switch, a
// keyword that reads the rest of its line standing elsewhere than first) keeps no form and is
// walked, from its start, as before.
#pragma once

#include <cstdint>

#include "interp/calls.h"
#include "object/image.h"

namespace kelp {

// Runs the method whose header is `header` from its compiled form (compiling it first when it
// has none): the frame pushed, the parameters bound, the body run, the frame popped, the result
// given. False, with nothing done, when the method has no form (then the caller walks it).
bool run_compiled_method(Image* header, CallSite& site, Value* result);

// Whether methods run compiled (off by default for now: the steps push every value on the frame
// and apply operators through the walk's own routine, which is slower than the walk's line
// plans and quick calls; on, every method is compiled and the two are compared).
void set_compiled_methods(bool on);
bool compiled_methods_on();
// Every form dropped (between runs, in tests).
void forget_compiled_methods();
// How many methods were compiled, and how many of those were left to the walk, so far.
uint64_t methods_compiled();
uint64_t methods_left_to_the_walk();

}  // namespace kelp
