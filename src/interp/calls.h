// Calling methods and built-ins: the arguments a call takes from its caller's values, the
// binding of parameters, the lookup by class and method with the fallback to `kelp`, `poly`.
#pragma once

#include "object/builtins.h"
#include "interp/method_lookup.h"
#include "object/image.h"

namespace kelp {

// Where a call takes its arguments from: the caller's frame, whose values above `line_base`
// belong to the line, and above `mark` (when it is 0 or more) lie inside the call's parentheses,
// the first argument on top.
struct EvalContext;
struct CallSite {
    Image* frame = nullptr;
    int line_base = 0;
    int mark = -1;
    const Value* pending = nullptr;   // the block of indented lines after the line, or none
    // When set, `pending` is not known yet: it is the pending block of this line, found when
    // the call first takes it (see site_pending).
    EvalContext* pending_of = nullptr;
};
// The block of indented lines a call may take as its last value, or none.
const Value* site_pending(CallSite& site);

// Calls an interpreted method (the Value of its text's first line).
void call_interpreted(const Value* text, CallSite& site, Value* result);
// The same with the header's image at hand.
void call_interpreted_header(Image* header, CallSite& site, Value* result);
// Calls a built-in with its argument count (743 above 10).
void call_builtin(BuiltinFn fn, int argc, CallSite& site, Value* result);
// The call itself, with the argument Values taken (none where an argument is missing): a
// variable or member that holds null is passed as null, and the result is followed to its value.
void invoke_builtin(BuiltinFn fn, Value** args, int argc, Value* result);
// What invoke_builtin first does to the arguments: a variable or member that holds null is
// made the null Value.
void null_arguments_cleared(Value** args, int argc);
// A keyword's call with no arguments of its own (call_builtin with none, without taking any).
void call_keyword(BuiltinFn fn, Value* result);
// The full call of (cls, method): the method found by lookup, or error 745 and null.
void call_named(const char* cls, const char* method, CallSite& site, Value* result);
// Calls a resolved method with the given argument Values (first argument first).
void call_target(const MethodTarget& t, Value* const* args, int nargs, Value* result);

// The class a poly call sends to: the class name of the structure its first argument holds, or
// `kelp`.
void poly_class(const Value* first_argument, char* cls, size_t size);

// Error 745 for (cls, method), the names capitalised.
void report_missing_method(const char* cls, const char* method);

// The run hook: `start` of the program's class with the words as its parameters. False when the
// class has no `start` (nothing ran).
bool run_start_method(const char* cls, const char* const* words, int n);

// Whether the C++ stack still has room for another nested method call.
bool call_depth_ok();
void note_stack_base();

}  // namespace kelp
