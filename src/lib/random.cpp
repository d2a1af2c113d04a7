/*
 * Advances one shared 32-bit state modulo 2^32; equal seeds replay equal draws.
 */
#include "lib/random.h"

namespace kelp {

namespace {
uint32_t g_state = 1;
}

void random_seed(uint32_t seed) { g_state = seed; }

int random_next() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

}  // namespace kelp
