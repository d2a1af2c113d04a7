// The Word and Class built-ins.
#include "lib/word_builtins.h"

#include <cstring>
#include <string>

#include "object/elements.h"
#include "object/line_splitter.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "object/array.h"

namespace kelp {

namespace {

enum class Op { At, AtPut, AtDel, AtIns, In, Len, Unknown };

// Matches what follows "word" or "class" exactly and in lower case; "atputx" is Unknown.
Op op_of(const char* rest) {
    static const struct {
        const char* name;
        Op op;
    } kOps[] = {{"at", Op::At}, {"atput", Op::AtPut}, {"atdel", Op::AtDel},
                {"atins", Op::AtIns}, {"in", Op::In}, {"len", Op::Len}};
    for (const auto& o : kOps)
        if (std::strcmp(rest, o.name) == 0) return o.op;
    return Op::Unknown;
}

// Makes position g (0-based) an element of the list, growing it when needed.
Element* element_for_put(Image* o, int32_t g) {
    if (g >= o->count) {
        if (g >= o->capacity) {
            // Eight spare slots save growing on each append: g = 5 asks for 13. The limit trims
            // the spare room while g itself fits below it; a larger g is passed on uncut.
            int32_t wanted = g + 8;
            if (g < kMaxElements && wanted > kMaxElements) wanted = kMaxElements;
            if (!grow_image(o, wanted)) return nullptr;
        }
        // Skipped positions must read as empty. With count 2 and g = 4, elements 2, 3 and 4 are
        // zeroed and count becomes 5.
        std::memset(&o->elements[o->count], 0, sizeof(Element) * static_cast<size_t>(g + 1 - o->count));
        o->count = static_cast<uint16_t>(g + 1);
    }
    return &o->elements[g];
}

// Removes n elements at g, or opens n empty ones there, by shifting the tail. A count of 0 means
// as many as there are from g to the end; arrays and a negative g are left alone.
void delete_or_insert(Image* o, Op op, int32_t g, int32_t n) {
    if (o->head.type() == T_ARRAY || g < 0) return;
    int32_t m = o->count;
    if (n == 0) n = m - g;
    if (n < 1) return;
    if (n > m - g) n = m - g;
    if (op == Op::AtDel) {
        // With m = 5, g = 1 and n = 2, elements 3 and 4 move to 1 and 2, the vacated 3 and 4 are
        // zeroed, and count becomes 3.
        std::memmove(&o->elements[g], &o->elements[g + n], sizeof(Element) * static_cast<size_t>(m - g - n));
        std::memset(&o->elements[m - n], 0, sizeof(Element) * static_cast<size_t>(n));
        o->count = static_cast<uint16_t>(m - n);
    } else {
        // The moved elements end at m + n, so that is the room needed.
        if (o->capacity < m + n) {
            int32_t wanted = m + n + 8;
            if (m + n <= kMaxElements && wanted > kMaxElements) wanted = kMaxElements;
            if (!grow_image(o, wanted)) return;
        }
        // The tail has to move before the gap is cleared, or its first elements would be lost.
        // With m = 4, g = 1 and n = 2, elements 1 to 3 go to 3 to 5, and 1 and 2 become empty.
        std::memmove(&o->elements[g + n], &o->elements[g], sizeof(Element) * static_cast<size_t>(m - g));
        std::memset(&o->elements[g], 0, sizeof(Element) * static_cast<size_t>(n));
        o->count = static_cast<uint16_t>(m + n);
    }
    // A delete can leave the cursor beyond the new end.
    if (o->cursor > o->count) o->cursor = o->count;
    mark_changed(o);
}

// The pointer serves as a yes or no: the position is read from the cursor, which find_element has
// to leave on the element. A cursor of 2 gives 3.
Value* position_result(Image* o, Value* found) {
    if (!found) return nullptr;
    return result_int(o->cursor + 1);
}

Value* run_op(bool label, Op op, Image* o, int32_t position, int32_t count, const Value* value) {
    int32_t g = position - 1;
    ensure_line_words(o);
    switch (op) {
    case Op::At: {
        Value* slot = element_at(o, g, label ? EM_LABEL_SLOT : EM_VALUE_SLOT);
        return slot ? memory_value(slot) : nullptr;
    }
    case Op::AtPut: {
        // element_for_put does not check for a negative index, and position 0 arrives here as -1.
        if (g < 0) return nullptr;
        Element* e = element_for_put(o, g);
        if (!e) return nullptr;
        if (label) {
            // Labels are stored with A to Z folded to lower case; a value without text gives an
            // empty label.
            const char* t = text_of(value);
            std::string lower = t ? t : "";
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            stoklong_plain(lower.c_str(), &e->label);
        } else {
            copy_value(&e->value, memory_value(value));
        }
        mark_changed(o);
        return nullptr;
    }
    case Op::AtDel:
    case Op::AtIns:
        // op_of accepts "classatdel" and "classatins" too, so they are turned away here, before
        // elements move.
        if (label) return nullptr;
        delete_or_insert(o, op, g, count);
        return nullptr;
    case Op::In:
        return position_result(o, find_element(o, 0, label ? EM_LABEL : EM_VALUE, value));
    case Op::Len: {
        if (label) return nullptr;
        uint8_t type = o->head.type();
        if (type == T_ARRAY)
            return result_int(array_length(o));
        // A structure's length leaves one element out: a count of 4 gives 3, and 0 stays 0.
        if (type == T_STRUCT) return result_int(o->count > 0 ? o->count - 1 : 0);
        return result_int(o->count);
    }
    default:
        return nullptr;
    }
}

}  // namespace

Value* word_class_op(const char* op, const Value* object, int32_t position, int32_t count, const Value* value) {
    if (!op) return nullptr;
    bool label;
    if (std::strncmp(op, "word", 4) == 0) label = false;
    else if (std::strncmp(op, "class", 5) == 0) label = true;
    else return nullptr;
    Op o = op_of(op + (label ? 5 : 4));
    if (o == Op::Unknown || is_null(object)) return nullptr;

    bool writes = o == Op::AtPut || o == Op::AtDel || o == Op::AtIns;
    Value* r = writes ? resolve_for_write(object) : resolve(object);
    if (r && r->is_object_type() && (r->tf() & F_HEAD) && r->datum() != 0) {
        Image* im = image_of(r);
        if (writes) note_layout_change(im);
        return run_op(label, o, im, position, count, value);
    }

    // Not an object: the words of its text, on a temporary line.
    const char* t = text_of(object);
    // Without text each operation gives null, so the length of an empty text is null and not 0.
    if (!t || !*t) return nullptr;
    Image* line = make_temporary_line(t);
    if (!line) return nullptr;
    Value* result = run_op(label, o, line, position, count, value);
    release_temporary_line(line);
    return result;
}

namespace {

// A missing argument counts as 0: as a position it becomes index -1, as a count it means up to the
// end.
int32_t int_arg(Value* const* args, int i) { return args[i] ? int_of(args[i]) : 0; }

Value* word_at(Value* const* a) { return word_class_op("wordat", a[0], int_arg(a, 1), 0, nullptr); }
Value* word_atput(Value* const* a) { return word_class_op("wordatput", a[0], int_arg(a, 1), 0, a[2]); }
Value* word_atdel(Value* const* a) { return word_class_op("wordatdel", a[0], int_arg(a, 1), int_arg(a, 2), nullptr); }
Value* word_atins(Value* const* a) { return word_class_op("wordatins", a[0], int_arg(a, 1), int_arg(a, 2), nullptr); }
Value* word_in(Value* const* a) { return word_class_op("wordin", a[0], 0, 0, a[1]); }
Value* word_len(Value* const* a) { return word_class_op("wordlen", a[0], 0, 0, nullptr); }
Value* class_at(Value* const* a) { return word_class_op("classat", a[0], int_arg(a, 1), 0, nullptr); }
Value* class_atput(Value* const* a) { return word_class_op("classatput", a[0], int_arg(a, 1), 0, a[2]); }
Value* class_in(Value* const* a) { return word_class_op("classin", a[0], 0, 0, a[1]); }

}  // namespace

// The number is the argument count. The row with a null method ends a walk over the table, such as
// the one in completion_at.
const BuiltinEntry kWordBuiltins[] = {
    {"word", "at", word_at, 2},        {"word", "atput", word_atput, 3}, {"word", "atdel", word_atdel, 3},
    {"word", "atins", word_atins, 3},  {"word", "in", word_in, 2},       {"word", "len", word_len, 1},
    {"class", "at", class_at, 2},      {"class", "atput", class_atput, 3}, {"class", "in", class_in, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
