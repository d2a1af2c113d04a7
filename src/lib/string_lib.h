// The Str built-ins (substrings, insertion, deletion, search, padding, length) and the letter
// case conversions To:Lcs, To:Ucs and To:Caps. They work on the text of any Value; positions
// are 1-based; results are string Values made with stok, so they are shared through the string
// cache. None of them reports an error: missing arguments give null results.
#pragma once

#include <cstddef>

#include "object/builtins.h"

namespace kelp {

// Results are cut at this many characters: the longest line a text holds.
constexpr size_t kMaxStringResult = 32767;

Value* str_at(Value* const* args);
Value* str_at_cut(Value* const* args);
Value* str_at_del(Value* const* args);
Value* str_at_put(Value* const* args);
Value* str_at_set(Value* const* args);
Value* str_in(Value* const* args);
Value* str_aft(Value* const* args);
Value* str_at_char(Value* const* args);
Value* str_len(Value* const* args);
Value* str_ind(Value* const* args);
Value* str_pad(Value* const* args);
Value* str_npad(Value* const* args);
Value* str_rpad(Value* const* args);
Value* str_put(Value* const* args);
Value* str_put_line(Value* const* args);
Value* to_lcs(Value* const* args);
Value* to_ucs(Value* const* args);
Value* to_caps(Value* const* args);

// The case conversions for other subsystems (Switch selectors, element labels): v itself when it
// is not a string (or already lower case, for the lower-case conversion), else a new string.
Value* lower_case_value(const Value* v);
Value* upper_case_value(const Value* v);
Value* caps_value(const Value* v);

extern const BuiltinEntry kStringBuiltins[];

}  // namespace kelp
