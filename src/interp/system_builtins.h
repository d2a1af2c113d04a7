// The built-ins of start-up, errors and the status screen: Kelp:Exit, Kelp:Info, Kelp:Status,
// Kelp:StatusClear.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kSystemBuiltins[];

}  // namespace kelp
