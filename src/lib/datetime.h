// The Date and Time built-ins, and the system clock (base/calendar.h has the calendar).
#pragma once

#include <cstdint>
#include <string>

#include "object/builtins.h"
#include "base/calendar.h"

namespace kelp {

Value* date_get(Value* const* args);
Value* date_set(Value* const* args);
Value* date_str(Value* const* args);
Value* to_date(Value* const* args);
Value* date_add(Value* const* args);
Value* date_sub(Value* const* args);
Value* date_set_fmt(Value* const* args);
Value* time_get(Value* const* args);
Value* time_set(Value* const* args);
Value* time_str(Value* const* args);
Value* to_time(Value* const* args);
Value* time_add(Value* const* args);
Value* time_sub(Value* const* args);
Value* time_set_fmt(Value* const* args);
Value* time_ticks(Value* const* args);

extern const BuiltinEntry kDateTimeBuiltins[];

}  // namespace kelp
