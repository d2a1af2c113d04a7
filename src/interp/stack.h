// The interpreter stack: frames, variables and variable references.
#pragma once

#include "object/value.h"

namespace kelp {

// The slot a variable reference names, or none when its frame no longer exists.
Value* variable_slot(const Value* ref);

}  // namespace kelp
