// Operators: what each one does with numbers, dates, times, strings and objects, member access,
// array subscripts and assignment, and their application by precedence to the values that a line
// has pushed.
//
// The values lie on the frame in reverse line order (the top is the leftmost). Application walks
// them in line order: first "->" and "]" left to right, then the prefix operators (right to
// left, so that "- - x" and "!-x" apply the inner one first), then the two-operand levels from
// tightest to loosest, each left to right: "* / %", "+ -", comparisons, "& ? ~", "&& ??", "=".
#pragma once

#include <cstdint>

#include "interp/prepared_line.h"
#include "object/image.h"
#include "object/value_access.h"

namespace kelp {

struct MemberSite;

enum class ApplyMode : uint8_t {
    All,          // the end of a line or sub-expression, and a keyword's own application
    BeforeCall,   // before a call without parentheses: no comparison and logical levels; when an
                  // operator stands at the left edge (it waits for the call's result as its left
                  // operand) nothing is applied yet
    ForLine,      // the values inside the parentheses of a For: "=" is the For's argument
    FirstValue,   // the values right of Case, which takes the first of them: the levels of
                  // BeforeCall, an operator at the left edge being a prefix operator of that value
};

// Applies the operators among the frame's elements from index `lo` to the top. Returns whether
// an operator was applied.
bool apply_operators(Image* frame, int lo, ApplyMode mode);
// The pass an operator is applied in: 1 "* / %", 2 "+ -", 3 comparisons, 4 "& | ~", 5 "&& ||",
// 6 "="; 0 for what no pass applies.
int operator_level(OpCode op);

// Applies the operators of a list of items given in line order (module entry point: values and
// operator strings alternating). The result is the remaining first item.
bool apply_item_list(Element* items, int n, int* left, ApplyMode mode);

// One two-operand operator on two values (references are followed first).
void binary_operator(OpCode op, const Value* a, const Value* b, Value* out);
// "object -> name": a reference to the member `right` names of the structure (or array) that
// `left` holds or refers to, found as a read finds it (the class must declare it, 712); null
// when left holds no structure.
void member_operator(const Value* left, const Value* right, Value* out);
// The same at a place that keeps an inline cache of what it found (elements.h MemberSite).
void member_operator(const Value* left, const Value* right, Value* out, MemberSite& site);

// An integer held in the Value itself, or the all-zero null: the operands that take integer
// arithmetic as they are (no reference to follow, no string to read as a number).
inline bool plain_integer(const Value* v, int64_t* out) {
    uint8_t type = v->type();
    if (type == T_INT) {
        *out = v->as_int();
        return true;
    }
    *out = 0;
    return type == T_NULL && v->datum() == 0;
}

// The 64-bit result of a two-operand operator on two plain integers, for the operators whose
// exact result it is; false for the others.
[[gnu::always_inline]] inline bool plain_integer_result(OpCode op, int64_t x, int64_t y, int64_t* r) {
    // A product of two 32-bit numbers is exact in 64 bits.
    switch (op) {
    case OP_MUL: *r = x * y; return true;
    case OP_ADD: *r = x + y; return true;
    case OP_SUB: *r = x - y; return true;
    case OP_MOD: *r = y != 0 ? x % y : 0; return true;
    case OP_LT: *r = x < y; return true;
    case OP_GT: *r = x > y; return true;
    case OP_LE: *r = x <= y; return true;
    case OP_GE: *r = x >= y; return true;
    case OP_EQ: *r = x == y; return true;
    case OP_NE: *r = x != y; return true;
    default: return false;
    }
}

// The operators plain_integer_result works out.
inline bool plain_integer_op(OpCode op) {
    int64_t r = 0;
    return plain_integer_result(op, 0, 1, &r);
}

// The Value of a 32-bit integer, as itok makes it (0 is the all-zero null).
[[gnu::always_inline]] inline void set_plain_integer(Value* out, int32_t r) {
    out->clear();
    if (r != 0) {
        out->set_datum(static_cast<uint32_t>(r));
        out->set_len(4);
        out->set_tf(T_INT);
    }
}

// binary_operator for two plain integers and the operators whose exact result is the 64-bit
// one, in line for the evaluator's loops; false (and out untouched) for anything else, which
// binary_operator works out.
[[gnu::always_inline]] inline bool plain_integer_operator(OpCode op, const Value* left, const Value* right, Value* out) {
    int64_t x, y, r;
    if (!left || !right || !plain_integer(left, &x) || !plain_integer(right, &y)) return false;
    if (!plain_integer_result(op, x, y, &r)) return false;
    // The double of a result beyond 32 bits is the rounded one that the general integer
    // arithmetic takes when it does not fit.
    if (r < INT32_MIN || r > INT32_MAX) {
        ftok(out, static_cast<double>(r));
        return true;
    }
    set_plain_integer(out, static_cast<int32_t>(r));
    return true;
}

// A prefix operator applied to its operand (the item the walk pushed: "*" gives it as it is,
// "++" and "--" store through it); false when the operator leaves no value.
bool unary_operator(OpCode op, const Value& operand, Value* out);
// "array [ index ]": a reference to the element (the array made and assigned to the variable
// the item refers to when it holds none).
void subscript_operator(const Value& array_item, const Value& index, Value* out);

// The value a Value stands for: variable and element references followed (a variable that no
// longer exists reads as null) and a stored string made independent.
void deref_value(const Value* in, Value* out);
// The element slot an element reference names (container optional), or none (717 when the
// element is beyond the structure's count).
Value* element_ref_slot(const Value* ref, Image** container);
// Stores v into what `target` refers to (a variable, a member, an array element); false when
// target is not a reference.
bool assign_through(const Value* target, const Value* v);
// The same for the slot of a variable that a reference names (variable_slot), found by the
// caller: what an assignment through that reference does.
bool assign_variable(Value* slot, const Value* v);

// The string comparison: negative, 0 or positive. Texts are compared byte by byte ignoring
// case; a null text is less than any other.
int compare_as_text(const Value* a, const Value* b);

// A string Value of exactly these bytes (a text object from 255 characters on).
void string_value(const char* bytes, size_t n, Value* out);
// Text that reads as a number made a number (integer or float); false when it does not.
bool number_of_text(const char* text, Value* out);

}  // namespace kelp
