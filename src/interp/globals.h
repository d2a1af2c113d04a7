// The global variables that the interpreter sets for programs (args, path, debugfile, and
// errnum, errdos, errline, errtop, errmsg while an error is shown). They are members of the
// global variables structure (object/global_variables.h).
#pragma once

#include <string>

#include "object/value_access.h"

namespace kelp {

void set_global_text(const char* name, const char* text);
void set_global_int(const char* name, int32_t n);
// The text of a global ("" when unset).
std::string global_text(const char* name);
// The Value of a global, or none.
const Value* global_value(const char* name);

// The error routine's step: sets errnum, errdos, errline, errtop and errmsg from the pending
// error, or clears errnum, errline, errtop and errmsg.
void set_error_globals(bool clear);

}  // namespace kelp
