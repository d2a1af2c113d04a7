// The Num built-ins: integer part, absolute value, minimum, maximum, clamping, random numbers,
// powers, roots, logarithms and exponentials. Arguments are read with Integer of and Float of,
// so a string that reads as a number works like the number; results are made with itok/ftok.
#pragma once

#include "object/builtins.h"

namespace kelp {

// Code of a floating-point domain or range error (square root or logarithm of a negative
// number, logarithm of zero, overflow of a power or an exponential); the message names the
// function.
constexpr int kFloatingPointError = 1201;

Value* num_int(Value* const* args);   // also To:Int
Value* num_abs(Value* const* args);
Value* num_min(Value* const* args);
Value* num_max(Value* const* args);
Value* num_btw(Value* const* args);
Value* num_rand(Value* const* args);
Value* num_pow(Value* const* args);
Value* num_sqrt(Value* const* args);
Value* num_log(Value* const* args);
Value* num_exp(Value* const* args);

// A random integer from low to high inclusive (bounds swapped when reversed). One 15-bit draw
// of the generator decides it, so ranges wider than 32,768 never reach their upper part.
int32_t random_between(int32_t low, int32_t high);

extern const BuiltinEntry kNumberBuiltins[];

}  // namespace kelp
