// Built-in handlers: a handler receives ten references to argument Values (null for a missing
// argument) and returns a reference to its result (null stands for the null Value). The caller
// copies the result at once, so a handler may return a temporary that lives until the next call.
#pragma once

#include <cstdint>

#include "object/value_access.h"

namespace kelp {

constexpr int kMaxBuiltinArgs = 10;
using BuiltinFn = Value* (*)(Value* const* args);

struct BuiltinEntry {
    const char* cls;      // lower case; null for a keyword
    const char* method;   // lower case; null ends a table
    BuiltinFn fn;
    uint16_t argc;
};

// Scratch Value a handler may fill and return.
Value* builtin_result();
// Result helpers.
Value* result_int(int32_t n);
Value* result_float(double d);
Value* result_text(const char* text);   // a string Value, null for empty text
Value* result_true();

}  // namespace kelp
