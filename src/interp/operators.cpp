// Operators and their application by precedence.
#include "interp/operators.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/memory.h"
#include "interp/operator_passes.h"
#include "interp/stack.h"
#include "object/tokenizer.h"
#include "base/value_copy.h"
#include "object/array.h"
#include "object/dropped_objects.h"
#include "object/elements.h"
#include "object/loading.h"
#include "object/structure.h"
#include "object/value_access.h"
#include "base/ui_port.h"

namespace kelp {

namespace {

bool is_op(const Element& e) { return (e.flags & TF_OPERATOR) != 0; }

// An operator item carries its code in the column byte (set where it is pushed).
OpCode op_of(const Element& e) { return static_cast<OpCode>(e.column); }

}  // namespace

// A lower level binds tighter, and binary_pass works through one level from left to right. Since
// OP_AND and OP_OR share level 5, a OR b AND c is taken as (a OR b) AND c. Level 0 marks operators
// that the binary passes leave alone.
int operator_level(OpCode op) {
    switch (op) {
    case OP_MUL: case OP_DIV: case OP_MOD: return 1;
    case OP_ADD: case OP_SUB: return 2;
    case OP_LT: case OP_GT: case OP_LE: case OP_GE: case OP_EQ: case OP_NE: return 3;
    case OP_BAND: case OP_BOR: case OP_TILDE: return 4;
    case OP_AND: case OP_OR: return 5;
    case OP_ASSIGN: return 6;
    default: return 0;
    }
}

namespace {

// Operators whose first character is not one of "+><?&=!" convert numeric strings always.
bool converts_strings(OpCode op) {
    return op == OP_SUB || op == OP_MUL || op == OP_DIV || op == OP_MOD || op == OP_TILDE;
}

bool is_float(const Value& v) { return v.type() == T_FLOAT; }
bool is_intlike_or_null(const Value& v) { return (is_null(&v) && v.type() != T_FLOAT) || is_number_like(&v); }
bool is_numeric_or_null(const Value& v) { return is_intlike_or_null(v) || is_float(v); }

// A string operand that reads as a number becomes that number.
void numeric_string(Value& v) {
    if (!v.is_string_type() || is_null(&v)) return;
    const char* t = text_of(&v);
    Value n{};
    if (t && number_of_text(t, &n)) v = n;
}

void typed_int(Value* out, int32_t r, uint8_t type) {
    // Zero is represented by null, so a false comparison and 5 - 5 both come out as a cleared
    // value, without a date or time type.
    if (r == 0) {
        out->clear();
        return;
    }
    itok(out, r);
    if (type != T_INT) out->set_tf(type);
}

// The 32-bit result of integer arithmetic when the exact result is that number, else the float.
void integer_result(Value* out, int64_t r, double exact, uint8_t type) {
    if (exact == 0.0) {
        out->clear();
        return;
    }
    // The low 32 bits are compared with the exact result to detect overflow and fractions:
    // 2147483647 + 1 wraps to a negative number and 7 / 2 gives 3 against 3.5, so both become
    // floats, while 6 / 2 stays the integer 3.
    int32_t r32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
    if (static_cast<double>(r32) == exact) typed_int(out, r32, type);
    else ftok(out, exact);
}

int32_t int_part(double d) {
    // The negated test also catches NaN. The lower bound lies one beyond the 32-bit range because
    // the cast cuts the fraction off: -2147483648.5 still gives -2147483648.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
    return static_cast<int32_t>(d);
}

void integer_values(OpCode op, int64_t x, int64_t y, uint8_t type, Value* out) {
    // r is the integer result and exact the mathematical one; they part for a division with a
    // remainder, and integer_result chooses between them.
    int64_t r = 0;
    double exact = 0;
    switch (op) {
    case OP_MUL: r = x * y; exact = static_cast<double>(x) * static_cast<double>(y); break;
    case OP_DIV:
        // A zero divisor leaves r and exact at 0, so the result is null and no error is raised.
        if (y != 0) {
            r = x / y;
            exact = static_cast<double>(x) / static_cast<double>(y);
        }
        break;
    case OP_MOD:
        if (y != 0) r = x % y;
        exact = static_cast<double>(r);
        break;
    case OP_ADD: r = x + y; exact = static_cast<double>(r); break;
    case OP_SUB: r = x - y; exact = static_cast<double>(r); break;
    case OP_LT: r = x < y; exact = static_cast<double>(r); break;
    case OP_GT: r = x > y; exact = static_cast<double>(r); break;
    case OP_LE: r = x <= y; exact = static_cast<double>(r); break;
    case OP_GE: r = x >= y; exact = static_cast<double>(r); break;
    case OP_EQ: r = x == y; exact = static_cast<double>(r); break;
    case OP_NE: r = x != y; exact = static_cast<double>(r); break;
    case OP_BAND: r = static_cast<int32_t>(x) & static_cast<int32_t>(y); exact = static_cast<double>(r); break;
    case OP_BOR: r = static_cast<int32_t>(x) | static_cast<int32_t>(y); exact = static_cast<double>(r); break;
    case OP_TILDE: r = static_cast<int32_t>(x) ^ static_cast<int32_t>(y); exact = static_cast<double>(r); break;
    case OP_AND: r = (x != 0 && y != 0); exact = static_cast<double>(r); break;
    case OP_OR: r = (x != 0 || y != 0); exact = static_cast<double>(r); break;
    default: out->clear(); return;
    }
    integer_result(out, r, exact, type);
}

void integer_operator(OpCode op, const Value& a, const Value& b, Value* out) {
    uint8_t type = T_INT;
    if (a.type() == T_DATE || b.type() == T_DATE) type = T_DATE;
    else if (a.type() == T_TIME || b.type() == T_TIME) type = T_TIME;
    int64_t x = is_null(&a) ? 0 : a.as_int();
    int64_t y = is_null(&b) ? 0 : b.as_int();
    integer_values(op, x, y, type, out);
}

double number_value(const Value& v) {
    if (is_null(&v) && v.type() != T_FLOAT) return 0.0;
    if (v.type() == T_FLOAT) return v.as_float();
    return static_cast<double>(v.as_int());
}

void float_operator(OpCode op, const Value& a, const Value& b, Value* out) {
    double x = number_value(a), y = number_value(b);
    double r = 0;
    switch (op) {
    case OP_MUL: r = x * y; break;
    case OP_DIV: r = y == 0.0 ? 0.0 : x / y; break;
    case OP_MOD: r = y == 0.0 ? 0.0 : std::fmod(x, y); break;
    case OP_ADD: r = x + y; break;
    case OP_SUB: r = x - y; break;
    case OP_LT: r = x < y; break;
    case OP_GT: r = x > y; break;
    case OP_LE: r = x <= y; break;
    case OP_GE: r = x >= y; break;
    case OP_EQ: r = x == y; break;
    case OP_NE: r = x != y; break;
    case OP_BAND: r = int_part(x) & int_part(y); break;
    case OP_BOR: r = int_part(x) | int_part(y); break;
    case OP_TILDE: r = int_part(x) ^ int_part(y); break;
    case OP_AND: r = (x != 0.0 && y != 0.0); break;
    case OP_OR: r = (x != 0.0 || y != 0.0); break;
    default: out->clear(); return;
    }
    ftok(out, r);
}

// The text of a value with its length (a short string's own length, so embedded NUL bytes
// count), copied into `buf` so that a second conversion cannot overwrite it.
size_t text_with_length(const Value& v, std::string& buf) {
    buf.clear();
    if (is_null(&v)) return 0;
    const char* t = text_of(&v);
    if (!t) return 0;
    size_t n = std::strlen(t);
    if ((v.type() == T_STRING || v.type() == T_LSTRING) && v.len() > 0) {
        // The length byte counts the closing zero, so the text is one shorter. For the bytes 'a',
        // 0, 'b' strlen says 1 but a length of 4 gives 3, and the larger number is used.
        size_t own = v.len() - 1u;
        if (own > n) n = own;
    }
    buf.assign(t, n);
    return n;
}

// text_with_length's length, the text left where text_of gives it.
size_t text_length(const Value& v) {
    if (is_null(&v)) return 0;
    const char* t = text_of(&v);
    if (!t) return 0;
    size_t n = std::strlen(t);
    if ((v.type() == T_STRING || v.type() == T_LSTRING) && v.len() > 0) {
        size_t own = v.len() - 1u;
        if (own > n) n = own;
    }
    return n;
}

int compare_structures(const Value& a, const Value& b) {
    Image* x = object_of(&a);
    Image* y = object_of(&b);
    if (!x || !y) return x == y ? 0 : (x ? 1 : -1);
    // With no more than element 0 on either side there are no contents to compare, so just the
    // same image counts as equal.
    if (x->count <= 1 && y->count <= 1) return x == y ? 0 : 1;
    int n = x->count < y->count ? x->count : y->count;
    // Element 0 is left out. The first difference in the 20 bytes decides, else the shorter
    // structure comes first: with 3 and 5 elements, 1 and 2 are compared and the result is 3 - 5 =
    // -2.
    for (int k = 1; k < n; ++k) {
        int c = std::memcmp(&x->elements[k], &y->elements[k], 20);
        if (c) return c;
    }
    return static_cast<int>(x->count) - static_cast<int>(y->count);
}

void terminated_string_value(const char* bytes, size_t n, Value* out);

void string_operator(OpCode op, const Value& a, const Value& b, Value* out) {
    out->clear();
    switch (op) {
    case OP_ADD: {
        // The usual sum, short of a text object, is built on the stack (the first text copied
        // before the second is converted, which may reuse the conversion buffer).
        char buf[256];
        size_t la = text_length(a);
        if (la < sizeof buf) {
            if (la) std::memcpy(buf, text_of(&a), la);
            size_t lb = text_length(b);
            if (la + lb < sizeof buf) {
                if (lb) std::memcpy(buf + la, text_of(&b), lb);
                buf[la + lb] = 0;
                terminated_string_value(buf, la + lb, out);
                return;
            }
        }
        std::string ta, tb;
        la = text_with_length(a, ta);
        size_t lb = text_with_length(b, tb);
        ta.append(tb.data(), lb);
        string_value(ta.data(), la + lb, out);
        return;
    }
    case OP_LT: case OP_GT: case OP_LE: case OP_GE: case OP_EQ: case OP_NE: {
        int c = compare_as_text(&a, &b);
        bool r = op == OP_LT ? c < 0 : op == OP_GT ? c > 0 : op == OP_LE ? c <= 0 : op == OP_GE ? c >= 0
               : op == OP_EQ ? c == 0 : c != 0;
        if (r) itok(out, 1);
        return;
    }
    case OP_AND:
        if (!is_null(&a) && !is_null(&b)) itok(out, 1);
        return;
    case OP_OR:
        if (!is_null(&a) || !is_null(&b)) itok(out, 1);
        return;
    default:
        return;
    }
}

// ---- items -------------------------------------------------------------------------------

void set_value_item(Element& e, const Value& v) {
    fast_copy(&e.value, &v);
    // Label, column and flags are cleared so that an operator slot reused for a result is no
    // longer taken for an operator by is_op.
    std::memset(&e.label, 0, sizeof e.label);
    e.column = 0;
    e.flags = 0;
}

bool is_reference(const Value& v) {
    return v.type() == T_VARREF || (v.is_object_type() && v.len() > 32 && v.datum() != 0);
}

// The element of an array for an index, and the image that holds it (the array, or the page
// of a large array).
Element* array_slot(Image* a, int32_t index, Image** container) {
    *container = a;
    Element* e = array_element(a, index);
    // An address inside the array's own elements means that a holds the slot itself. Otherwise the
    // element must lie in the page found for the index, or container becomes null and
    // element_reference falls back on a copy of the value.
    if (!e || (a->elements && e >= a->elements && e < a->elements + a->capacity)) return e;
    Image* page = array_page_if_present(a, index);
    *container = (page && page->elements && e >= page->elements && e < page->elements + page->capacity) ? page : nullptr;
    return e;
}

// A reference to element e of the container (or the element's value when it cannot be named).
void element_reference(Image* container, Element* e, Value* out) {
    out->clear();
    if (!e) return;
    if (container && container->elements && e >= container->elements && e < container->elements + container->count) {
        long index = e - container->elements;
        // The length byte of a reference carries the index plus 34, so 221 is the highest index
        // that can be named. Beyond it the plain value is handed on, which can be read but does
        // not lead back to the element.
        if (index + 34 <= 255) {
            make_element_reference(static_cast<int>(index), &container->head, out);
            return;
        }
    }
    fast_copy(out, &e->value);
}

}  // namespace

namespace {
// The image an object Value resolves to: resolve's first step for a memory-linked structure
// whose handle names its image, object_of otherwise.
inline Image* object_image_of(const Value& v) {
    if (v.memlink() && v.len() == 32 && v.type() == T_STRUCT)
        if (auto* block = static_cast<Value*>(handle_block(v.datum())))
            if ((block->tf() & F_HEAD) && block->is_object_type()) return image_of(block);
    return object_of(&v);
}

void member_of(const Value* left, const Value* right, Value* out, MemberSite* site) {
    out->clear();
    Value obj{};
    deref_value(left, &obj);
    if (is_null(&obj)) return;
    Image* im = object_image_of(obj);
    if (!im || (im->head.type() != T_STRUCT && im->head.type() != T_ARRAY)) return;
    Value name{};
    deref_value(right, &name);
    Value target{};
    // (The image object_of found is the one seek_element would find again, when its head is
    // one seek_element reads.)
    bool head = (im->head.tf() & F_HEAD) && im->head.datum() != 0;
    Element* e = !head ? seek_element(&obj, &name, &target)
                 : site ? seek_member_at(im, &name, &target, *site) : seek_member(im, &name, &target);
    if (!e) return;
    // (Seeking, which may add the member, keeps the image where it is.)
    element_reference(im, e, out);
}
}  // namespace

void member_operator(const Value* left, const Value* right, Value* out) { member_of(left, right, out, nullptr); }
void member_operator(const Value* left, const Value* right, Value* out, MemberSite& site) {
    member_of(left, right, out, &site);
}

void subscript_operator(const Value& array_item, const Value& index_value, Value* out) {
    out->clear();
    bool assignable = is_reference(array_item);
    Value held{};
    deref_value(&array_item, &held);
    Image* a = object_of(&held);
    if (!is_array_image(a)) {
        // The variable does not hold an array: a new one is made and assigned to it.
        a = new_array("Array Alloc");
        if (!a) return;
        if (assignable) assign_through(&array_item, &a->head);
    }
    Value idx{};
    deref_value(&index_value, &idx);
    int32_t index = int_of(&idx);
    Image* container = nullptr;
    Element* e = array_slot(a, index, &container);
    // A large array is made stored on first use of a page: the variable follows it.
    if (assignable && !a->head.memlink()) {
        Value now{};
        deref_value(&array_item, &now);
        if (!equal(&now, &a->head)) {
            Value head;
            fast_copy(&head, &a->head);
            assign_through(&array_item, &head);
        }
    }
    element_reference(container, e, out);
}

// Applies a prefix operator to its operand; returns false when the operator leaves no value.
bool unary_operator(OpCode op, const Value& operand_ref, Value* out) {
    out->clear();
    // The operand is passed on without dereferencing, so a reference is still a reference in the
    // result.
    if (op == OP_MUL) {
        fast_copy(out, &operand_ref);
        return true;
    }
    Value v{};
    deref_value(&operand_ref, &v);
    numeric_string(v);
    switch (op) {
    case OP_ADD:
        fast_copy(out, &v);
        return true;
    case OP_SUB:
        if (is_float(v)) ftok(out, -v.as_float());
        else if (is_number_like(&v)) {
            // Widened to 64 bits because -(-2147483648) does not fit in 32; integer_result then
            // returns it as a float.
            int64_t r = -static_cast<int64_t>(v.as_int());
            integer_result(out, r, static_cast<double>(r), v.type());
        } else fast_copy(out, &v);
        return true;
    case OP_NOT:
        if (is_null(&v) || (is_float(v) && v.as_float() == 0.0)) itok(out, 1);
        return true;
    case OP_TILDE:
        if (is_float(v)) itok(out, ~int_part(v.as_float()));
        else if (is_number_like(&v) || is_null(&v)) itok(out, ~(is_null(&v) ? 0 : v.as_int()));
        else fast_copy(out, &v);
        return true;
    case OP_INC:
    case OP_DEC: {
        // The new value goes back through the reference, and false tells unary_pass to remove
        // operator and operand. With x holding 4, ++x stores 5; a null x becomes 1, and text that
        // is no number is written back unchanged.
        Value one{}, r{};
        itok(&one, 1);
        if (is_float(v)) float_operator(op == OP_INC ? OP_ADD : OP_SUB, v, one, &r);
        else if (is_intlike_or_null(v)) integer_operator(op == OP_INC ? OP_ADD : OP_SUB, v, one, &r);
        else r = v;
        assign_through(&operand_ref, &r);
        return false;
    }
    default:
        fast_copy(out, &v);
        return true;
    }
}

namespace {

bool assign_items(const Element& target, const Element& source) {
    Value v{};
    deref_value(&source.value, &v);
    return assign_through(&target.value, &v);
}

// ---- the passes on values ----------------------------------------------------------------------

// What applying an operator does to the elements of a frame (see operator_passes.h).
struct ValueActions {
    static bool is_op(const Element& e) { return (e.flags & TF_OPERATOR) != 0; }
    static OpCode op_of(const Element& e) { return static_cast<OpCode>(e.column); }
    void member(Element& left, const Element& right) {
        Value r{};
        member_operator(&left.value, &right.value, &r);
        set_value_item(left, r);
    }
    void subscript(Element& array, const Element* index) {
        Value idx{}, r{};
        if (index) fast_copy(&idx, &index->value);
        subscript_operator(array.value, idx, &r);
        set_value_item(array, r);
    }
    void null_item(Element& at) { set_value_item(at, Value{}); }
    bool unary(OpCode op, Element& op_item, const Element& operand) {
        Value r{};
        bool leaves = unary_operator(op, operand.value, &r);
        if (leaves) set_value_item(op_item, r);
        return leaves;
    }
    void binary(OpCode op, Element& left, const Element& right) {
        Value r{};
        binary_operator(op, &left.value, &right.value, &r);
        set_value_item(left, r);
    }
    void assign(const Element& target, const Element& source) { assign_items(target, source); }
    void raise(int code) { raise_error(code); }
};
using ValuePasses = OperatorPasses<Element, ValueActions>;

bool apply_list(Element* items, int* n, ApplyMode mode) {
    ValueActions act;
    ValuePasses p{act, items, *n};
    p.apply(mode);
    *n = p.n;
    return p.applied;
}

}  // namespace

// ---- public ------------------------------------------------------------------------------------

void deref_value(const Value* in, Value* out) {
    if (!in) {
        out->clear();
        return;
    }
    uint8_t type = in->type();
    if (in->len() <= 8 && type != T_VARREF && type != T_STORED) {
        // An immediate value (a number, a short string, null) stands for itself.
        fast_copy(out, in);
        return;
    }
    Value cur;
    fast_copy(&cur, in);
    // A variable may hold a reference to another variable or element, so links are followed until
    // a value is reached. The limit of 32 keeps a chain that leads back to itself from looping
    // forever.
    for (int guard = 0; guard < 32; ++guard) {
        if (cur.type() == T_VARREF) {
            Value* slot = variable_slot(&cur);
            if (!slot) {
                out->clear();
                return;
            }
            fast_copy(&cur, slot);
            continue;
        }
        if (cur.is_object_type() && cur.len() > 32 && cur.datum() != 0) {
            Value* slot = element_ref_slot(&cur, nullptr);
            if (!slot) {
                out->clear();
                return;
            }
            fast_copy(&cur, slot);
            continue;
        }
        break;
    }
    // This comes after the links are resolved, as a reference may lead to a stored string; if the
    // string cannot be brought in, the result is null.
    if (cur.type() == T_STORED) {
        Value* s = materialise_stored_string(&cur);
        if (s) fast_copy(&cur, s);
        else cur.clear();
    }
    fast_copy(out, &cur);
}

Value* element_ref_slot(const Value* ref, Image** container) {
    if (container) *container = nullptr;
    if (!ref || !ref->is_object_type() || ref->len() <= 32) return nullptr;
    // A length of 34 names element 0 and 40 names element 6. The copy gets the plain length 32
    // back, so that object_of sees an ordinary object value while ref is unchanged.
    int n = ref->len() - 33;
    Value whole;
    fast_copy(&whole, ref);
    whole.set_len(32);
    Image* im = object_of(&whole);
    if (!im) return nullptr;
    if (im->count < n || !im->elements) {
        raise_error(717);
        return nullptr;
    }
    if (container) *container = im;
    return &im->elements[n - 1].value;
}

namespace {

// Stores v into a variable's slot, reached through the reference `target` (none when the slot
// was found otherwise).
bool store_in_variable(Value* slot, const Value* target, const Value* v) {
    if (is_reference(*slot) && slot != target) {
        // A parameter passed by reference (or a variable given a reference with "*"): the
        // assignment reaches what it refers to.
        Value through;
        fast_copy(&through, slot);
        return assign_through(&through, v);
    }
    note_dropped_object(slot);
    fast_copy(slot, v);
    if (ui().mirrors_windows) ui().assigned(slot);
    return true;
}

}  // namespace

bool assign_variable(Value* slot, const Value* v) { return slot && store_in_variable(slot, nullptr, v); }

bool assign_through(const Value* target, const Value* v) {
    if (!target) return false;
    if (target->type() == T_VARREF) {
        Value* slot = variable_slot(target);
        if (!slot) return false;
        return store_in_variable(slot, target, v);
    }
    if (target->is_object_type() && target->len() > 32) {
        Image* container = nullptr;
        Value* slot = element_ref_slot(target, &container);
        if (!slot) return false;
        if (container && (container->iflags & IF_FRAME)) raise_error(715);
        if (container) mark_changed(container);
        if (equal(slot, v)) return true;
        if (container && ui().mirrors_windows) ui().window_change(container, reinterpret_cast<Element*>(slot), v);
        fast_copy(slot, v);
        if (ui().mirrors_windows) ui().assigned(slot);
        return true;
    }
    return false;
}

namespace {

// Any other operands: references followed, numeric strings read as numbers where the operator
// asks for it, then integer, float or string arithmetic (kept out of line, so that the plain
// integer path above stays small).
[[gnu::noinline]] void operator_on_values(OpCode op, const Value* left, const Value* right, Value* out) {
    // Both operands are copied before out is written, so out may be one of them.
    Value a{}, b{};
    deref_value(left, &a);
    deref_value(right, &b);
    // "5" - "3" gives 2 because minus converts both sides. Plus converts text only beside a
    // number: "5" + 3 gives 8, while "5" + "3" is joined to "53".
    if (converts_strings(op)) {
        numeric_string(a);
        numeric_string(b);
    } else {
        bool a_num = is_number_like(&a) || is_float(a);
        bool b_num = is_number_like(&b) || is_float(b);
        if (b_num) numeric_string(a);
        if (a_num) numeric_string(b);
    }
    // Null fits both numeric tests and counts as 0 beside a number; beside text the choice falls
    // to string_operator, where it is empty.
    if (is_intlike_or_null(a) && is_intlike_or_null(b)) integer_operator(op, a, b, out);
    else if (is_numeric_or_null(a) && is_numeric_or_null(b)) float_operator(op, a, b, out);
    else string_operator(op, a, b, out);
}

}  // namespace

void binary_operator(OpCode op, const Value* left, const Value* right, Value* out) {
    if (plain_integer_operator(op, left, right, out)) return;
    int64_t x = 0, y = 0;
    if (left && right && plain_integer(left, &x) && plain_integer(right, &y)) {
        integer_values(op, x, y, T_INT, out);
        return;
    }
    operator_on_values(op, left, right, out);
}

int compare_as_text(const Value* a, const Value* b) {
    Value x{}, y{};
    deref_value(a, &x);
    deref_value(b, &y);
    std::string ta, tb;
    size_t la = text_with_length(x, ta);
    size_t lb = text_with_length(y, tb);
    // Empty sorts before text. When neither side has text, two structures are compared by content
    // and other pairs are equal.
    if (la == 0 || lb == 0) {
        if (la == 0 && lb == 0) {
            if (x.type() == T_STRUCT && y.type() == T_STRUCT && is_object(&x) && is_object(&y)) return compare_structures(x, y);
            return 0;
        }
        return la == 0 ? -1 : 1;
    }
    size_t n = la < lb ? la : lb;
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(ta[i]), cb = static_cast<unsigned char>(tb[i]);
        if (ca == cb) continue;
        // Clearing bit 0x20 folds case: 'c' (0x63) becomes 0x43 and matches 'C'. It is applied to
        // bytes that are not letters too, so '[' and '{' compare as equal.
        ca &= static_cast<unsigned char>(~0x20);
        cb &= static_cast<unsigned char>(~0x20);
        if (ca != cb) return static_cast<signed char>(ca) - static_cast<signed char>(cb);
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

namespace {
// string_value of n bytes followed by a NUL.
void terminated_string_value(const char* bytes, size_t n, Value* out) {
    out->clear();
    if (!bytes || n == 0) return;
    if (n <= 7) {
        bool capital = false;
        for (size_t i = 0; i < n; ++i)
            if (bytes[i] >= 'A' && bytes[i] <= 'Z') capital = true;
        out->set_len(static_cast<uint8_t>(n + 1));
        out->set_tf(capital ? T_STRING : T_LSTRING);
        std::memcpy(out->b, bytes, n);
        return;
    }
    stoklong_plain(bytes, out);
}
}  // namespace

void string_value(const char* bytes, size_t n, Value* out) {
    if (!bytes || n <= 7) {
        terminated_string_value(bytes, n, out);
        return;
    }
    std::string s(bytes, n);
    terminated_string_value(s.c_str(), n, out);
}

bool number_of_text(const char* text, Value* out) {
    out->clear();
    if (!text || !*text || !text_is_number(text)) return false;
    char work[64];
    bounded_copy(work, text, sizeof work);
    if (numeric_text_is_integer(work)) {
        itok(out, static_cast<int32_t>(std::strtol(work, nullptr, 10)));
        return true;
    }
    const NumberChars& nc = number_chars();
    for (char* p = work; *p; ++p) {
        // strtod in the C locale expects a point: with a comma as the decimal character, "3,5"
        // becomes "3.5".
        if (*p == nc.decimal) *p = '.';
        else if (*p == nc.thousands) *p = ',';
    }
    ftok(out, std::strtod(work, nullptr));
    return true;
}

bool apply_item_list(Element* items, int n, int* left, ApplyMode mode) {
    bool applied = apply_list(items, &n, mode);
    if (left) *left = n;
    return applied;
}

namespace {

// Three items "value operator value" with a two-operand operator that the mode applies: the
// passes come to that one application (the operator stands between two values, so it is no
// prefix operator). Returns false when the items are not of that form.
bool apply_three(Image* frame, int lo, ApplyMode mode, bool* applied) {
    const Element* top = &frame->elements[frame->count - 1];   // line order: top[0], top[-1], top[-2]
    if (is_op(top[0]) || !is_op(top[-1]) || is_op(top[-2])) return false;
    OpCode op = op_of(top[-1]);
    int level = operator_level(op);
    if (level == 0 || skips_level(mode, level)) return false;
    Element a = top[0], b = top[-2];
    *applied = true;
    if (op == OP_ASSIGN) {
        assign_items(a, b);
        frame->count = static_cast<uint16_t>(lo);
        return true;
    }
    Value r{};
    binary_operator(op, &a.value, &b.value, &r);
    set_value_item(frame->elements[lo], r);
    frame->count = static_cast<uint16_t>(lo + 1);
    return true;
}

// The passes over the items [lo, count) of the frame, in line order, put back in its place.
bool apply_passes(Image* frame, int lo, ApplyMode mode) {
    int n = frame->count - lo;
    Element local[48];
    std::vector<Element> heap;
    Element* items = local;
    if (n > 48) {
        heap.resize(static_cast<size_t>(n));
        items = heap.data();
    }
    // Line order: the top of the frame first.
    for (int k = 0; k < n; ++k) items[k] = frame->elements[frame->count - 1 - k];
    bool applied = apply_list(items, &n, mode);
    // Operators can change the frame only through references (its variables); its count is
    // still ours.
    frame->count = static_cast<uint16_t>(lo + n);
    for (int k = 0; k < n; ++k) frame->elements[lo + k] = items[n - 1 - k];
    return applied;
}

// The operators of the region [lo, count), which holds one at least.
[[gnu::noinline]] bool apply_found(Image* frame, int lo, ApplyMode mode) {
    bool three = false;
    // With three items apply_three may settle the matter; when it returns false it has not changed
    // the frame, so the general passes can start afresh.
    if (frame->count - lo == 3 && apply_three(frame, lo, mode, &three)) return three;
    return apply_passes(frame, lo, mode);
}

}  // namespace

bool apply_operators(Image* frame, int lo, ApplyMode mode) {
    if (!frame || lo < 0 || lo >= frame->count) return false;
    // Any operator at all? (Most regions hold none: a call's arguments, a keyword's value.)
    const Element* e = frame->elements + lo;
    const Element* end = frame->elements + frame->count;
    for (; e < end; ++e)
        if (is_op(*e)) return apply_found(frame, lo, mode);
    return false;
}

}  // namespace kelp
