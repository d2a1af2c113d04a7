// Evaluating prepared lines on the interpreter stack.
//
// A line is walked from its last token to its first: constants and variable references are
// pushed on the current frame, ")" opens a sub-expression that ends at its "(", calls run at
// once with the values inside their parentheses as arguments, and the operators are applied by
// precedence at the end (Operators). The value left on top is the line's result.
#pragma once

#include "interp/line_ref.h"
#include "interp/prepared_line.h"
#include "object/image.h"
#include "object/value_access.h"

namespace kelp {

struct EvalOptions {
    bool exempt_lone_value = false;   // Kelp:Do lines and brace groups: no error 742
};

// What a line being evaluated shares with the keywords and calls it makes.
struct EvalContext {
    Image* frame = nullptr;
    LineRef line;                 // the line being evaluated
    Element* tokens = nullptr;    // its prepared tokens (found again when a call took them)
    TokenExtra* extras = nullptr;
    int ntok = 0;
    uint32_t epoch = 0;
    bool after_call = false;      // a call ran since the tokens were found
    int line_base = 0;            // the frame's count when the line started
    bool made_call = false;
    bool applied = false;
    bool for_line = false;
    bool pending_known = false;
    Value pending{};              // the first more deeply indented line after the line, or null
    int keyword_lo = 0;           // the values a keyword call reads: [keyword_lo, top)
    EvalContext* outer = nullptr;
};
// The text of a short name Value (a token's or a label's) without touching the shared
// conversion buffer when possible.
inline const char* name_of(const Value& v) {
    if ((v.type() == T_STRING || v.type() == T_LSTRING) && v.len() <= 8 && v.len() > 0) return v.inline_text();
    return text_of(&v);
}

// The line being evaluated on the current job (none between lines).
EvalContext* current_eval();

// Evaluates one line on the current frame; `result` (optional) receives the line's value.
void evaluate_line(Image* line, Value* result, const EvalOptions& options = {});

// The pending block of the line being evaluated (computed on first use).
const Value* pending_block(EvalContext& c);

// --- for keywords: the values to the right of the keyword ---------------------------------
// Whether the keyword has values to its right.
bool keyword_has_values();
// Applies every operator among them (all levels), takes the top value (references followed)
// and removes them. False (and null) when there were none.
bool keyword_take_value(Value* out);
// Case: applies the arithmetic among them (ApplyMode::FirstValue), takes the first of them, the
// value on the keyword's right (references followed), and removes only that one; the
// comparisons and logical operators left are applied to the keyword's result. False (and null)
// when there is none (or an operator stands there).
bool keyword_take_first_value(Value* out);
// The items to the right of the keyword in line order (New): copies them and removes them.
int keyword_take_items(Element* out, int max);

// Whether f is the current frame of an existing job: then a variable reference made for the
// current job and stack level (make_variable_reference) names element index of f, when
// own_slot gives it (variable_slot finds the same slot).
bool frame_is_current(const Image* f);
inline Value* own_slot(Image* f, int index) {
    return index >= 0 && index + 34 <= 255 && index < f->count && f->elements ? &f->elements[index].value : nullptr;
}
// Both at once: the slot of element `index` of f, or none.
inline Value* own_variable_slot(Image* f, int index) { return frame_is_current(f) ? own_slot(f, index) : nullptr; }

// The loop bounds that Thru and Step set while a For line is evaluated.
struct LoopBounds {
    int32_t limit = 0;
    int32_t step = 1;
};
LoopBounds& loop_bounds();

}  // namespace kelp
