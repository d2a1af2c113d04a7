// The interpreter's random-number generator: a 15-bit linear congruential sequence.
#pragma once

#include <cstdint>

namespace kelp {

void random_seed(uint32_t seed);
int random_next();   // 0 .. 32767

}  // namespace kelp
