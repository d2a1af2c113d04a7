// Making Values from texts and numbers: short ones in place, shared ones through the string
// cache, texts of 256 characters and more as text objects.
#include "object/value_access.h"

#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/run_state.h"
#include "object/caches.h"
#include "object/text.h"

namespace kelp {

// Turns C texts, ints and doubles into Values, choosing the form by size. The text entry points
// meet in stoklong_mode, which tries empty, long text, number and string in that order; numbers
// pass on through ftok and itok. With a target, short results are written into it; otherwise a
// string cache lookup comes before a new block is allocated. Zero and empty text both end as a
// cleared target, or as null without one.
Value* make_memory_value(const void* bytes, uint8_t n, uint8_t type, const char* tag) {
    if (n > 8) n = 8;
    // Floats skip the lookup, so two equal doubles made without a target get separate blocks.
    if (type != T_FLOAT) {
        if (Value* found = find_string(static_cast<const char*>(bytes), n, type)) return found;
    }
    Value* v = static_cast<Value*>(far_alloc(10, tag));
    if (!v) return nullptr;
    v->set_len(n);
    v->set_tf(static_cast<uint8_t>(type | F_HEAD));
    if (type != T_FLOAT) std::memcpy(v->b, bytes, n);
    enter_string(v);
    if (type == T_FLOAT) std::memcpy(v->b, bytes, 8);
    if (run_flag(RF_BUSY)) v->b[9] |= F_PINNED;
    return v;
}

static Value* long_string_block(const char* text, uint8_t n, uint8_t type, const char* tag) {
    // (The block's bytes are the text's n - 1 characters and a NUL: one hash for the lookup
    // and the entry.)
    char last = text[n - 1];
    uint32_t hash = 0;
    if (last == 0) {
        hash = text_hash(text, n);
        if (Value* found = find_string_hashed(text, n, type, hash)) return found;
    } else if (Value* found = find_string(text, n, type)) {
        return found;
    }
    // One allocation holds the 10-byte Value and its n text bytes; the datum then carries the
    // handle of that same block.
    Value* v = static_cast<Value*>(far_alloc(10u + n, tag));
    if (!v) return nullptr;
    v->set_datum(block_handle(v));
    v->set_len(n);
    v->set_tf(static_cast<uint8_t>(type | F_HEAD | F_MEMLINK));
    std::memcpy(v->block_text(), text, n - 1);
    v->block_text()[n - 1] = 0;
    // Pinning applies to a block made here while the flag is set; one found in the cache is
    // returned with its flags unchanged.
    if (run_flag(RF_BUSY)) v->b[9] |= F_PINNED;
    if (last == 0) enter_string_hashed(v, hash);
    else enter_string(v);
    return v;
}

Value* make_string_value(const char* text, uint8_t n, uint8_t type, const char* tag) {
    if (n == 0) return nullptr;
    if (n <= 8) return make_memory_value(text, n, type, tag);
    return long_string_block(text, n, type, tag);
}

static Value* stoklong_mode(char* text, Value* target, bool literal) {
    if (!text || !*text) {
        if (target) target->clear();
        return target;
    }
    TextClass tc = classify_text(text, literal);
    // n counts the closing NUL and must fit a one-byte length: 254 characters give 255, still a
    // string, while 255 give 256 and become a text object.
    int n = tc.count + 1;
    if (n >= 256) {
        Value* t = make_text_object(text, "stoklong", true);
        if (target) {
            copy_value(target, t);
            return target;
        }
        return t;
    }
    if (literal && !tc.not_number) {
        char work[40];
        bounded_copy(work, text, sizeof work);
        if (numeric_text_is_integer(work)) {
            long l = std::strtol(work, nullptr, 10);
            return itok(target, static_cast<int32_t>(l));
        }
        // The else matters where the two characters are swapped: in "1.234,5" each one is
        // exchanged once and not turned back.
        for (char* p = work; *p; ++p) {
            if (*p == number_chars().decimal) *p = '.';
            else if (*p == number_chars().thousands) *p = ',';
        }
        return ftok(target, std::strtod(work, nullptr));
    }
    uint8_t type = tc.capital ? T_STRING : T_LSTRING;
    // Seven characters and their NUL fill the 8 bytes in place; an eighth character needs a block,
    // even with a target.
    if (n > 8) {
        Value* v = long_string_block(text, static_cast<uint8_t>(n), type, "stok");
        if (target && v) {
            copy_value(target, v);
            return target;
        }
        return v;
    }
    // The target is cleared before the copy, so text must not point into the target itself.
    if (target) {
        target->clear();
        target->set_len(static_cast<uint8_t>(n));
        target->set_tf(type);
        std::memcpy(target->b, text, n);
        return target;
    }
    return make_memory_value(text, static_cast<uint8_t>(n), type, "stok");
}

Value* stoklong(char* text, Value* target) { return stoklong_mode(text, target, run_flag(RF_LITERAL)); }

Value* stoklong_plain(const char* text, Value* target) {
    return stoklong_mode(const_cast<char*>(text), target, false);
}

Value* stok(const char* text) { return stoklong_mode(const_cast<char*>(text), nullptr, false); }

Value* spadtok(int width, char fill, const char* text) {
    if (width <= 0) return nullptr;
    char local[80];
    size_t need = static_cast<size_t>(width) + 1;
    char* buf = static_cast<char*>(temp_near(need, local, sizeof local));
    std::memset(buf, fill, static_cast<size_t>(width));
    buf[width] = 0;
    size_t tl = text ? std::strlen(text) : 0;
    // Text longer than width is cut and shorter text leaves the fill behind it: width 5, fill '.',
    // "ab" gives "ab...".
    std::memcpy(buf, text ? text : "", tl < static_cast<size_t>(width) ? tl : static_cast<size_t>(width));
    Value* result;
    int n = width + 1;
    if (n >= 256) result = make_text_object(buf, "spadtok", true);
    else result = make_string_value(buf, static_cast<uint8_t>(n), T_STRING, "spadtok");
    temp_release(buf, local);
    return result;
}

Value* itok(Value* target, int32_t n) {
    if (n == 0) {
        if (target) target->clear();
        return target;
    }
    if (target) {
        target->clear();
        target->set_datum(static_cast<uint32_t>(n));
        target->set_len(4);
        target->set_tf(T_INT);
        return target;
    }
    return make_memory_value(&n, 4, T_INT, "itok");
}

Value* ftok(Value* target, double d) {
    if (d == 0.0) {
        if (target) target->clear();
        return target;
    }
    // The range test must precede the cast, since converting an out-of-range double to int32_t is
    // undefined. Whole values become ints: 3.0 is stored as 3, while 2.5 and 3e9 stay floats.
    if (d >= -2147483648.0 && d <= 2147483647.0) {
        int32_t i = static_cast<int32_t>(d);
        if (static_cast<double>(i) == d) return itok(target, i);
    }
    if (target) {
        target->clear();
        target->set_float(d);
        target->set_len(8);
        target->set_tf(T_FLOAT);
        return target;
    }
    return make_memory_value(&d, 8, T_FLOAT, "ftok");
}

}  // namespace kelp
