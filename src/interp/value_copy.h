// The copy of a Value that the evaluator's inner loops use: the same as copy_value (a null
// source clears the target; the memory-head and pinned bits are not copied), inline.
#pragma once

#include <cstring>

#include "object/value.h"

namespace kelp {

inline void fast_copy(Value* target, const Value* source) {
    if (target == source) return;
    if (!source || (source->datum() == 0 && source->type() != T_FLOAT)) {
        std::memset(target->b, 0, 10);
        return;
    }
    std::memcpy(target->b, source->b, 10);
    target->b[9] &= 0x3F;
}

}  // namespace kelp
