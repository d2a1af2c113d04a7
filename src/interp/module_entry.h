// The entry points through which the built-in modules (Kelp programs compiled into the binary)
// run as methods: entering and leaving a method, declaring locals and parameters, text
// constants, calling by name and applying operators, with the same frames, variables and
// lookup as interpreted methods.
#pragma once

#include "object/image.h"

namespace kelp {

// Method entry: a one-line pseudo method "class:method" becomes the current line, a frame is
// pushed whose base is its first free element, and the trace hook may stop. Gives the pseudo
// method, to be handed to module_method_exit.
Image* module_method_entry(const char* cls, const char* method);
// Method exit: the result is dereferenced into *out, the pseudo method released, the frame
// popped; the trace hook runs again.
void module_method_exit(Image* pseudo, const Value* result, Value* out);

// A local holding a new object of class `cls` (`kelp` when it cannot be found), added below the
// temporaries; *ref receives a reference to it.
bool module_local(const char* name, const char* cls, Value* ref);
// A parameter: a name beginning with "*" keeps the value as a reference, otherwise the value is
// dereferenced. The frame base moves above it.
bool module_parameter(const char* name, const Value* value);
// A text of the given lines (ended by a null), kept as the local "_ktext"; *text receives it.
bool module_text_constant(const char* const* lines, Value* text);

// Kcall: with no arguments and no class, `method` is first tried as a variable of the current
// frame. Otherwise the arguments are pushed, the class comes from the first argument's
// structure when none is given, and the method runs as a built-in when the built-in table has
// it, else as looked up (745 when nothing is found).
void module_call(int count, const char* cls, const char* method, const Value* const* args, Value* result);

// Operator application: values and operator texts alternating (an operator item has a text,
// a value item a Value), applied as in a line; more than 11 operators is error 301.
struct ModuleItem {
    const Value* value;
    const char* op;
};
bool module_apply(const ModuleItem* items, int count, Value* result);

}  // namespace kelp
