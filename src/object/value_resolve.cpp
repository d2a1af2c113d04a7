// Resolving Values to their memory forms and converting Values to text and numbers.
#include "object/value_access.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/calendar.h"
#include "base/errors.h"
#include "object/caches.h"
#include "object/image.h"
#include "object/loading.h"
#include "base/memory.h"
#include "object/text.h"
#include "object/frames.h"

namespace kelp {

namespace {
// Numbers and short stored strings returned by text_of lie here, so the next such conversion
// overwrites them; text_copy takes a copy that lasts.
char g_conv[64];          // shared conversion buffer
// While set, follow_element_references stops at a box instead of stepping into its element 1, so a
// write reaches the box itself.
bool g_write_intent = false;
// Cleared when follow_element_references starts and set at each step, so null afterwards means
// that no variable or element was stepped into.
Value* g_last_slot = nullptr;
Image* g_last_container = nullptr;

// A single-value box: a structure of exactly two elements whose element 1 has an empty label.
bool is_box(const Image* im) {
    return im->head.type() == T_STRUCT && im->count == 2 && im->elements &&
           im->elements[1].label.tf() == 0 && is_null(&im->elements[1].label);
}
}  // namespace

bool& write_intent() { return g_write_intent; }
Value* last_element_slot() { return g_last_slot; }
Image* last_element_container() { return g_last_container; }

Value* resolve(const Value* a) {
    if (!a) return nullptr;
    // A zero datum marks null for every type but float, which is let through.
    if (a->datum() == 0 && a->type() != T_FLOAT) return nullptr;
    if (a->is_memory_form()) return const_cast<Value*>(a);
    if (a->type() == T_STORED) return materialise_stored_string(a);
    if (a->type() == T_VARREF) {
        Value* slot = variable_slot(a);
        // The slot is resolved in turn; a reference that leads back to itself would recurse
        // without end.
        if (!slot || slot == a) return nullptr;
        return resolve(slot);
    }
    // Short values carry their content in their own bytes, so the Value itself is the answer and
    // nothing is looked up.
    if (a->len() <= 8) return const_cast<Value*>(a);
    // On an object type, a length over 32 names an element, so the element is reached first and
    // its value resolved.
    if (a->is_object_type() && a->len() > 32) {
        Value* reached = follow_element_references(a, FOLLOW_ARRAYS | FOLLOW_BOXES);
        if (!reached || reached == a) return nullptr;
        return resolve(reached);
    }
    if (a->memlink()) {
        // The datum of a memory link is a block handle. Links are followed from block to block,
        // and the limit of 64 ends a chain that loops.
        uint32_t h = a->datum();
        for (int guard = 0; guard < 64; ++guard) {
            if (h == 0 || h == kHandleInvalid) return nullptr;
            Value* block = static_cast<Value*>(handle_block(h));
            if (!block) return nullptr;
            // A block whose datum is the handle just used names itself, which ends the chain.
            if (block->is_memory_form() || block->datum() == h) return block;
            if (!block->memlink()) return block->datum() != 0 ? block : nullptr;
            h = block->datum();
        }
        return nullptr;
    }
    // The record cache is asked first, so an object already in memory is not loaded a second time.
    if (Value* found = find_record(a)) return found;
    return load_object(a);
}

Value* resolve_for_write(const Value* v) {
    // The old setting is restored rather than cleared, so a nested call leaves its caller's intent
    // as it was.
    bool saved = g_write_intent;
    g_write_intent = true;
    Value* r = resolve(v);
    g_write_intent = saved;
    return r;
}

Value* memory_value(const Value* v) {
    if (!v) return nullptr;
    if (v->is_memory_form()) return const_cast<Value*>(v);
    Value* r = resolve(v);
    if (!r) return nullptr;
    if (r->is_memory_form()) return r;
    // A short value has no block of its own, so one is made from its bytes; a length of 0 is taken
    // as 8.
    if (r->len() <= 8) return make_memory_value(r->b, r->len() ? r->len() : 8, r->type(), "KPTR");
    return r;
}

Image* object_of(const Value* v) {
    Value* r = resolve(v);
    if (!r || !r->is_object_type()) return nullptr;
    // Only a head lies inside an Image, so image_of must not be applied to a Value that is neither
    // a memory form nor flagged F_HEAD.
    if (!r->is_memory_form() && !(r->tf() & F_HEAD)) return nullptr;
    return image_of(r);
}

Image* text_object_of(const Value* v) {
    Image* im = object_of(v);
    return (im && im->head.type() == T_TEXT) ? im : nullptr;
}

Value* follow_element_references(const Value* v, int flags) {
    g_last_slot = nullptr;
    g_last_container = nullptr;
    if (!v) return nullptr;
    Value* a = const_cast<Value*>(v);
    if (a->type() == T_STORED) {
        a = resolve(a);
        if (!a) return nullptr;
    }
    // The walk ends at the first Value that is neither an object nor a variable reference; 256
    // steps bound references that form a cycle.
    for (int depth = 0; depth < 256 && (is_object(a) || a->type() == T_VARREF); ++depth) {
        if (a->type() == T_VARREF) {
            // A variable: its slot in the frame that holds it is the element reached.
            int index = 0;
            Image* frame = variable_frame(a, &index);
            if (!frame) return nullptr;
            a = &frame->elements[index].value;
            g_last_slot = a;
            g_last_container = frame;
            if (flags & FOLLOW_MARK) frame->iflags |= IF_CHANGED;
            continue;
        }
        int n = 0;
        Value* obj;
        if (a->len() > 32) {
            // Length 35 gives n = 2, which is elements[1]; length 33 gives n = 0, the object as a
            // whole. The copy is cut to 32 so that resolve finds the object and does not call back
            // here for the element.
            n = a->len() - 33;
            Value copy;
            copy_value(&copy, a);
            copy.set_len(32);
            obj = resolve(&copy);
        } else {
            obj = resolve(a);
        }
        if (!obj || !obj->is_object_type()) return nullptr;
        Image* im = image_of(obj);
        // A text is returned whole, before n is looked at, and so is an array unless FOLLOW_ARRAYS
        // is given.
        if (obj->type() == T_TEXT) return obj;
        if (obj->type() == T_ARRAY && !(flags & FOLLOW_ARRAYS)) return obj;
        if (n > 0) {
            if (im->count < n || !im->elements) {
                raise_error(717);
                return nullptr;
            }
            a = &im->elements[n - 1].value;
            g_last_slot = a;
            g_last_container = im;
            if (flags & FOLLOW_MARK) im->iflags |= IF_CHANGED;
            continue;
        }
        // Reached only when no element was named: a box then stands for the value of its element
        // at index 1.
        if ((flags & FOLLOW_BOXES) && !g_write_intent && is_box(im)) {
            a = &im->elements[1].value;
            g_last_slot = a;
            g_last_container = im;
            if (flags & FOLLOW_MARK) im->iflags |= IF_CHANGED;
            continue;
        }
        return obj;
    }
    return a;
}

// ---- conversion out -----------------------------------------------------------

void format_float(double d, char* out, size_t size) {
    // Six decimals are written and trailing zeros cut, but one digit stays after the point: 2.5
    // goes from "2.500000" to "2.5", and 3 becomes "3.0".
    std::snprintf(out, size, "%lf", d);
    if (std::strchr(out, '.')) {
        size_t n = std::strlen(out);
        while (n > 0 && out[n - 1] == '0' && n >= 2 && out[n - 2] != '.') out[--n] = 0;
    }
    // This comes after the trimming, which looks for '.'. Each character is replaced once, so
    // exchanging the two signs does not undo itself.
    const NumberChars& nc = number_chars();
    for (char* p = out; *p; ++p) {
        if (*p == '.') *p = nc.decimal;
        else if (*p == ',') *p = nc.thousands;
    }
}

const Value* follow_variables(const Value* a) {
    // A by-reference parameter holds a reference to the caller's variable, which may itself be
    // a by-reference parameter: the chain ends at the first slot that is not a reference.
    for (int depth = 0; a && a->type() == T_VARREF; ++depth) {
        // A longer chain, such as references in a circle, ends in null.
        if (depth == 64) return nullptr;
        a = variable_slot(a);
    }
    return a;
}

const char* text_of(const Value* a) {
    if (!a) return nullptr;
    // A variable's value is copied so its inline text outlives this call like the buffer's.
    static Value copy;
    if (a->type() == T_VARREF) {
        const Value* slot = follow_variables(a);
        if (!slot) return nullptr;
        copy_value(&copy, slot);
        a = &copy;
    }
    if (a->is_object_type() && a->len() > 32) {
        // Reading must see through boxes even while a write is being resolved, so the intent is
        // off for this walk only.
        bool saved = g_write_intent;
        g_write_intent = false;
        a = follow_element_references(a, FOLLOW_ARRAYS | FOLLOW_BOXES);
        g_write_intent = saved;
        if (!a) return nullptr;
    }
    if (a->type() == T_STORED) {
        // Text that the buffer cannot take is brought into memory as a block instead.
        if (stored_string_text(a, g_conv, sizeof g_conv)) return g_conv;
        Value* s = materialise_stored_string(a);
        if (!s) return nullptr;
        a = s;
    }
    // A long value outside its memory form is only a reference; its text can be read once it is
    // resolved.
    if (a->len() > 8 && !a->is_memory_form()) {
        a = resolve(a);
        if (!a) return nullptr;
    }
    switch (a->type()) {
    case T_STRING:
    case T_LSTRING:
        // A short string with a zero datum is null, which callers get as a null pointer, not as
        // "".
        if (a->datum() == 0 && a->len() <= 8) return nullptr;
        return a->len() <= 8 ? a->inline_text() : a->block_text();
    case T_INT: {
        // What "%d" writes, without the formatting machinery (numbers become texts in every
        // concatenation).
        char* end = std::to_chars(g_conv, g_conv + sizeof g_conv - 1, a->as_int()).ptr;
        *end = 0;
        return g_conv;
    }
    case T_FLOAT:
        format_float(a->as_float(), g_conv, sizeof g_conv);
        return g_conv;
    case T_TEXT:
        if (!(a->tf() & F_HEAD)) return nullptr;
        return text_line_of(image_of(a));
    case T_DATE:
        return date_default_text(a->as_int());
    case T_TIME:
        return time_default_text(a->as_int());
    default:
        return nullptr;
    }
}

std::string text_copy(const Value* v) {
    const char* t = text_of(v);
    return t ? std::string(t) : std::string();
}

int32_t int_of(const Value* a) {
    a = follow_variables(a);
    if (!a) return 0;
    if (is_number_like(a)) return a->as_int();
    if (a->is_object_type() && a->len() > 32) {
        const Value* r = follow_element_references(a, FOLLOW_ARRAYS | FOLLOW_BOXES);
        if (!r) return 0;
        if (is_number_like(r)) return r->as_int();
        a = r;
    }
    const char* t = text_of(a);
    if (!t) return 0;
    char work[64];
    // Conversion stops at the first character that is no digit: "12abc" gives 12 and "abc" gives
    // 0.
    bounded_copy(work, t, sizeof work);
    // The text's integer is held to 32 bits (as a 32-bit long conversion would saturate).
    long n = std::strtol(work, nullptr, 10);
    // For example, "3000000000" gives 2147483647 where long has 64 bits.
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

double float_of(const Value* a) {
    a = follow_variables(a);
    if (!a) return 0.0;
    if (a->type() == T_FLOAT) return a->as_float();
    if (is_number_like(a)) return static_cast<double>(a->as_int());
    if (a->is_object_type() && a->len() > 32) {
        const Value* r = follow_element_references(a, FOLLOW_ARRAYS | FOLLOW_BOXES);
        if (!r) return 0.0;
        if (r->type() == T_FLOAT) return r->as_float();
        if (is_number_like(r)) return static_cast<double>(r->as_int());
        a = r;
    }
    const char* t = text_of(a);
    if (!t) return 0.0;
    char work[64];
    bounded_copy(work, t, sizeof work);
    const NumberChars& nc = number_chars();
    // Reverses the signs format_float put in: with ',' as the decimal sign, "2,5" is read as
    // "2.5".
    for (char* p = work; *p; ++p) {
        if (*p == nc.decimal) *p = '.';
        else if (*p == nc.thousands) *p = ',';
    }
    return read_decimal(work);
}

}  // namespace kelp
