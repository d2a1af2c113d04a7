// The interpreter stack.
#include "interp/stack.h"

namespace kelp {

Value* variable_slot(const Value*) { return nullptr; }

}  // namespace kelp
