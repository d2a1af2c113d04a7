// Global variables that the interpreter sets for programs (args, path, debugfile, errnum ...).
#pragma once

#include <string>

#include "object/value.h"

namespace kelp {

void set_global_text(const char* name, const char* text);
void set_global_int(const char* name, int32_t n);
// The text of a global ("" when unset).
std::string global_text(const char* name);
// The Value of a global, or none.
const Value* global_value(const char* name);
void clear_globals();

}  // namespace kelp
