// The Text built-ins: Top, Bot, Next, Prev, At, Pos, Ptr, Add, Chg, Len, Wid.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kTextBuiltins[];

}  // namespace kelp
