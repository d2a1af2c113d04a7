// Methods run from one compiled form.
//
// The first time a method runs, its lines are compiled (method_compiler.cpp) into one form
// (compiled_form.h): each line walked once on symbols, as the walk walks it on values, so that
// running the form makes the same calls, applies the same operators to the same values and
// raises the same errors in the same order as the walk. The items a line pushes live in the
// activation's registers and are written to the frame only for what can see the frame: a call
// or a brace group (the items the walk would have on the frame then), a For loop's block (the
// items its line leaves there). Variables are slots of the frame (element indexes), resolved
// when the method is compiled from its parameters and New lines and trusted under one layout
// check: the frame's base after binding and after each New line, and the frame layout epoch
// after each call. Blocks are jumps.
//
// The form lives beside the method's line images, not in them: reading a line's words or a
// flush dropping its images does not touch it. Any write to the method's text drops it (the
// text's write count); an activation running it then goes on line by line, as the walk runs a
// method, from the line it has just ended (go_on_line_by_line) — the one way out, which a
// frame laid out anew takes too. A method whose frame is
// not laid out as its form expects when it starts (a parameter the caller did not give and that
// is not added), and a method the compiler does not take (If, While, Switch, For or New
// elsewhere than first on a line, a For without its parentheses, a quoted string of 256
// characters and more), are walked.
#pragma once

#include <cstdint>

#include "interp/calls.h"
#include "object/image.h"

namespace kelp {

// Runs the method whose header is `header` from its compiled form, its arguments taken from the
// call site's values as the walk's binding takes them: the frame pushed, the parameters bound,
// the body run, the frame popped, the result given. False, with nothing done, when methods are
// walked or the method has no form (then the caller walks it).
bool run_compiled_method(Image* header, CallSite& site, Value* result);

// Whether methods run compiled (on by default; off, every method is walked, which is how the two
// are compared: KELP_COMPILED=0).
void set_compiled_methods(bool on);
bool compiled_methods_on();
// Every form dropped (between runs, in tests).
void forget_compiled_methods();
// How many methods were compiled and how many of those were left to the walk, and how many
// runs went on line by line, so far.
uint64_t methods_compiled();
uint64_t methods_left_to_the_walk();
uint64_t runs_gone_on_line_by_line();

}  // namespace kelp
