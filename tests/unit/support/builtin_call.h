// Calling built-in handlers directly in unit tests: arguments made from texts and numbers, the
// ten argument slots filled as a call fills them, and the text of a result.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "object/builtins.h"
#include "object/value_access.h"

namespace kelp::testing {

// One argument of a call: a Value, or missing (the slot stays null).
struct Arg {
    bool present = false;
    Value v{};
};

inline Arg S(const char* text) {
    Arg a{true, {}};
    stoklong_plain(text, &a.v);
    return a;
}
inline Arg I(int32_t n) {
    Arg a{true, {}};
    itok(&a.v, n);
    return a;
}
inline Arg F(double d) {
    Arg a{true, {}};
    ftok(&a.v, d);
    return a;
}
inline Arg V(const Value* v) {
    Arg a{true, {}};
    copy_value(&a.v, v);
    return a;
}
inline Arg Typed(int32_t datum, uint8_t type) {
    Arg a{true, {}};
    a.v.set_datum(static_cast<uint32_t>(datum));
    a.v.set_len(4);
    a.v.set_tf(type);
    return a;
}
inline Arg Date(int32_t day) { return Typed(day, T_DATE); }
inline Arg Time(int32_t seconds) { return Typed(seconds, T_TIME); }
inline const Arg kMissing{};

// The arguments live until the next call, so a result may point into them.
inline Value* call(BuiltinFn fn, std::initializer_list<Arg> args) {
    static Arg store[kMaxBuiltinArgs];
    static Value* slots[kMaxBuiltinArgs];
    int i = 0;
    for (const Arg& a : args) {
        store[i] = a;
        ++i;
    }
    for (int k = 0; k < kMaxBuiltinArgs; ++k) slots[k] = (k < i && store[k].present) ? &store[k].v : nullptr;
    return fn(slots);
}

// The text of a Value ("" for none or null).
inline std::string text(const Value* v) {
    const char* t = text_of(v);
    return t ? std::string(t) : std::string();
}

}  // namespace kelp::testing
