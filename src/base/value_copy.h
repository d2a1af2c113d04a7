// The copy of a Value that the evaluator's inner loops use: the same as copy_value (a null
// source clears the target; the memory-head and pinned bits are not copied), inline.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/value.h"

namespace kelp {

[[gnu::always_inline]] inline void fast_copy(Value* target, const Value* source) {
    if (target == source) return;
    if constexpr (std::endian::native == std::endian::little) {
        if (!source) {
            std::memset(target->b, 0, 10);
            return;
        }
        // Read whole, then choose between the masked copy and zeros without a branch: the
        // datum is the low half of the first eight bytes, the type and flags the high byte of
        // the last two.
        uint64_t low;
        uint16_t high;
        std::memcpy(&low, source->b, 8);
        std::memcpy(&high, source->b + 8, 2);
        bool null = static_cast<uint32_t>(low) == 0 && ((high >> 8) & 0x0F) != T_FLOAT;
        high &= 0x3FFF;
        if (null) low = high = 0;
        std::memcpy(target->b, &low, 8);
        std::memcpy(target->b + 8, &high, 2);
    } else {
        if (!source || (source->datum() == 0 && source->type() != T_FLOAT)) {
            std::memset(target->b, 0, 10);
            return;
        }
        std::memcpy(target->b, source->b, 10);
        target->b[9] &= 0x3F;
    }
}

}  // namespace kelp
