// Evaluating a prepared line on the current frame.
#include "interp/evaluator.h"

#include <cstring>
#include <new>

#include "interp/calls.h"
#include "base/errors.h"
#include "interp/line_plan.h"
#include "interp/method_lookup.h"
#include "interp/operators.h"
#include "interp/quick_call.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "interp/statements.h"
#include "interp/text_eval.h"
#include "object/tokenizer.h"
#include "base/value_copy.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"

namespace kelp {

namespace {

EvalContext* g_eval = nullptr;
LoopBounds g_bounds;
bool g_plans = true;

constexpr int kAtStart = -1;         // the walk reached the start of the line
constexpr int kUnmatchedOpen = -2;   // an unmatched "(" ended the line
constexpr int kStopped = -3;         // the stop flag is set: every later token is skipped

struct EvalScope {
    EvalContext c;
    EvalScope() {
        c.outer = g_eval;
        g_eval = &c;
    }
    ~EvalScope() { g_eval = c.outer; }
    EvalScope(const EvalScope&) = delete;
    EvalScope& operator=(const EvalScope&) = delete;
};

// The line's tokens, found again when its image moved (a flush, an edit) or after a call (the
// call may have read the line's words, which drops its prepared form, or changed its text).
// Notes what the tokens were found under (see EvalContext::after_call).
inline void note_tokens_found(EvalContext& c) {
    c.epoch = line_epoch();
    c.text_epoch = text_change_epoch();
    c.prepared = prepared_count();
    c.after_call = false;
}

bool refresh(EvalContext& c) {
    if (c.tokens && c.epoch == line_epoch()) {
        if (!c.after_call) return true;
        const Image* im = c.line.epoch == c.epoch ? c.line.im : nullptr;   // (while the line epoch stays)
        if (im && c.text_epoch == text_change_epoch() && c.prepared == prepared_count() && im->elements == c.tokens &&
            im->count == c.ntok && (im->iflags & IF_PREPARED)) {
            c.after_call = false;
            return true;
        }
    }
    Image* im = c.line.get();
    if (!im) return false;
    TokenExtra* x = ensure_prepared(im);
    if (!x) return false;
    c.tokens = im->elements;
    c.extras = x;
    c.ntok = im->count;
    note_tokens_found(c);
    return true;
}

bool is_call(uint8_t kind) { return kind == TK_BUILTIN || kind == TK_METHOD || kind == TK_POLY; }

// apply_operators, without the call where the region certainly holds no operator: it is
// empty, or one value.
inline bool apply_region(Image* f, int lo, ApplyMode mode) {
    if (lo >= 0 && (lo >= f->count || (f->count == lo + 1 && !(f->elements[lo].flags & TF_OPERATOR)))) return false;
    return apply_operators(f, lo, mode);
}

void push(EvalContext& c, const Value* v, const Value* label, uint8_t flags, uint8_t column = 0) {
    push_element(c.frame, v, label, flags, column);
}

// The element of the frame itself that variable token i names (the frames of one method are
// laid out alike call after call, so the position found the last time is tried first).
[[gnu::noinline]] bool find_frame_variable(EvalContext& c, int i, int* index);

uint32_t shape_now(const Image* f);
// The shape of the line's frame when the line is first asked for it.
inline uint32_t line_shape(EvalContext& c) {
    if (!c.shape_known) {
        c.shape = shape_now(c.frame);
        c.shape_known = true;
    }
    return c.shape;
}

// Whether the frame variable a token remembers still holds in frame f: found there, or in a
// frame laid out alike (`shape` gives f's shape when asked).
template <typename Shape>
inline bool variable_place_holds(const TokenExtra& x, const Image* f, Shape shape) {
    return x.var_frame && (x.var_frame == f->head.datum() || (x.var_shape && x.var_shape == shape())) &&
           x.var_base == frame_base(f) && x.var_index < f->count && x.var_layout == g_frame_layout_epoch;
}

// A position found in another frame of the same shape holds too (see FrameRun): frames of one
// method get one shape, so the positions hold from one call to the next.
inline bool frame_variable(EvalContext& c, int i, int* index) {
    TokenExtra& x = c.extras[i];
    if (variable_place_holds(x, c.frame, [&] { return line_shape(c); })) {
        *index = x.var_index;
        return true;
    }
    return find_frame_variable(c, i, index);
}

// The same when the frame is not the one the position was found in (or none was found yet).
// The shape of frame f now, when it is the running frame and still has the shape it began with.
uint32_t shape_now(const Image* f) {
    FrameRun* fr = current_run();
    return fr && fr->frame == f ? fr->current_shape() : 0;
}

bool find_frame_variable(EvalContext& c, int i, int* index) {
    Image* f = c.frame;
    TokenExtra& x = c.extras[i];
    if (x.var_frame && x.var_base == frame_base(f) && x.var_index < f->count &&
        variable_still_at(f, c.tokens[i].value, x.var_index)) {
        x.var_frame = f->head.datum();
        x.var_layout = g_frame_layout_epoch;
        x.var_shape = shape_now(f);
        *index = x.var_index;
        return true;
    }
    char word[256];
    bounded_copy(word, name_of(c.tokens[i].value), sizeof word);
    Image* where = nullptr;
    int k = 0;
    if (!lookup_variable(word, nullptr, false, &where, &k) || where != f) return false;
    x.var_frame = f->head.datum();
    x.var_base = frame_base(f);
    x.var_index = static_cast<uint16_t>(k);
    x.var_layout = g_frame_layout_epoch;
    x.var_shape = shape_now(f);
    *index = k;
    return true;
}

void push_variable(EvalContext& c, int i) {
    RunState& rs = run();
    Value ref{};
    int index = 0;
    if (frame_variable(c, i, &index)) {
        make_variable_reference(rs.current_job, rs.stack_level, index, &ref);
        push(c, &ref, nullptr, 0);
        return;
    }
    char word[256];
    bounded_copy(word, name_of(c.tokens[i].value), sizeof word);
    if (lookup_variable(word, &ref)) {
        push(c, &ref, nullptr, 0);
        return;
    }
    if (!name_equal(word, "start")) raise_error(741, word, "?");
    push(c, nullptr, nullptr, 0);
}

void push_brace_group(EvalContext& c, int i) {
    c.made_call = true;
    const char* t = text_of(&c.tokens[i].value);
    std::string group = t ? t : "";
    if (!group.empty() && group.front() == '{') group.erase(0, 1);
    if (!group.empty() && group.back() == '}') group.pop_back();
    Value r{};
    eval_string_as_line(group.c_str(), &r);
    push(c, &r, nullptr, 0);
    c.tokens = nullptr;
}

// The remembered method of a call token, when it still stands for this class.
bool remembered_method(const TokenExtra& x, const char* cls, Value* text) {
    if (is_null(&x.method_text) || x.method_gen != method_lookup_generation()) return false;
    const char* remembered = name_of(x.method_class);
    if (!remembered || !name_equal(remembered, cls)) return false;
    copy_value(text, &x.method_text);
    return true;
}

void call_method_token(EvalContext& c, int i, const char* cls, const char* method, CallSite& site, Value* result) {
    Value text{};
    if (remembered_method(c.extras[i], cls, &text)) {
        Image* header = line_image(&text);
        char hc[80];
        if (!header || !header_names(header->text, hc, sizeof hc)) {
            raise_error(10744);
            return;
        }
        // The header still starts with a name; while no line changes, it goes on doing so.
        if (c.extras[i].kind == TK_METHOD) {
            c.extras[i].header = header;
            c.extras[i].header_epoch = line_layout_epoch();
        }
        call_interpreted_header(header, site, result);
        return;
    }
    c.extras[i].header = nullptr;
    MethodTarget t = find_method(cls, method);
    switch (t.kind) {
    case MethodKind::Interpreted: {
        TokenExtra& x = c.extras[i];
        copy_value(&x.method_text, &t.text);
        stoklong_plain(cls, &x.method_class);
        x.method_gen = method_lookup_generation();
        call_interpreted(&t.text, site, result);
        return;
    }
    case MethodKind::Builtin:
        call_builtin(t.fn, t.argc, site, result);
        return;
    default:
        report_missing_method(cls, method);
        return;
    }
}

// The header of a method call token's remembered method, found to start with a name, while
// neither the lines nor the method lookup changed; else none.
Image* remembered_header(const TokenExtra& x) {
    if (x.kind != TK_METHOD || !x.header || x.header_epoch != line_layout_epoch() ||
        x.method_gen != method_lookup_generation() || is_null(&x.method_text))
        return nullptr;
    return x.header;
}

// Whether a call or brace group stands left of token i: it runs after the call of token i.
bool call_runs_later(const EvalContext& c, int i) {
    for (int k = 0; k < i; ++k)
        if (is_call(c.extras[k].kind) || c.extras[k].kind == TK_BRACE) return true;
    return false;
}

void do_call(EvalContext& c, int i, int mark, int region_lo) {
    c.made_call = true;
    Image* f = c.frame;
    int lo = mark >= 0 ? mark : region_lo;
    if (lo < f->count) {
        ApplyMode mode = mark < 0 ? ApplyMode::BeforeCall : (c.for_line ? ApplyMode::ForLine : ApplyMode::All);
        if (apply_region(f, lo, mode)) c.applied = true;
    }
    CallSite site;
    site.frame = f;
    site.line_base = c.line_base;
    site.mark = mark;
    // The pending block is found when the call takes it (most calls take their values from the
    // line and never ask). That is the same block as when it is found now, unless a call
    // further left on the line, which runs after this one, takes it after this call changed
    // the method's lines: when such a call (or a brace group) is there, it is found now.
    if (call_runs_later(c, i)) site.pending = pending_block(c);
    else site.pending_of = &c;
    c.keyword_lo = lo;
    Value result{};
    // (A reference: nothing below reads the token's extras after the call, which may move them.)
    const TokenExtra& x = c.extras[i];
    switch (x.kind) {
    case TK_BUILTIN:
        call_builtin(x.fn, x.argc, site, &result);
        break;
    case TK_METHOD: {
        if (Image* header = remembered_header(x)) {
            call_interpreted_header(header, site, &result);
            break;
        }
        char cls[128], method[256];
        bounded_copy(cls, name_of(c.tokens[i].label), sizeof cls);
        bounded_copy(method, name_of(c.tokens[i].value), sizeof method);
        call_method_token(c, i, cls, method, site, &result);
        break;
    }
    case TK_POLY: {
        char cls[128], method[256];
        const Value* first = (mark >= 0 && f->count > mark) ? &f->elements[f->count - 1].value : nullptr;
        poly_class(first, cls, sizeof cls);
        bounded_copy(method, name_of(c.tokens[i].value), sizeof method);
        call_method_token(c, i, cls, method, site, &result);
        break;
    }
    default:
        break;
    }
    // The values inside the parentheses belong to the call.
    if (mark >= 0 && f->count > mark) f->count = static_cast<uint16_t>(mark);
    if (f->count < c.line_base) f->count = static_cast<uint16_t>(c.line_base);
    // A structure with elements is pushed under its class name.
    Value label{};
    if (result.type() == T_STRUCT && is_object(&result)) {
        Image* s = object_of(&result);
        if (s && s->count > 0 && s->elements) copy_value(&label, &s->elements[0].label);
    }
    push(c, &result, &label, 0);
    c.after_call = true;
}

int walk(EvalContext& c, int i, bool in_sub, int region_lo) {
    for (; i >= 0; --i) {
        if (run().stop) return kStopped;
        if (!refresh(c) || i >= c.ntok) return kStopped;
        const Element& e = c.tokens[i];
        switch (c.extras[i].kind) {
        case TK_SEP:
            break;
        case TK_CONST:
            push(c, &e.value, &e.label, e.flags);
            break;
        case TK_OP:
            push(c, &e.value, nullptr, TF_OPERATOR | TF_CONST, c.extras[i].op);
            break;
        case TK_VAR:
            push_variable(c, i);
            break;
        case TK_BRACE:
            push_brace_group(c, i);
            break;
        case TK_OPEN:
            return in_sub ? i : kUnmatchedOpen;
        case TK_CLOSE: {
            int sub = c.frame->count;
            int j = walk(c, i - 1, true, sub);
            if (j == kStopped) return kStopped;
            if (j < 0) {
                // An unmatched ")": the sub-expression ran to the start of the line.
                if (apply_operators(c.frame, sub, ApplyMode::All)) c.applied = true;
                return j;
            }
            // The parentheses of a call hold its arguments; after a keyword that reads the rest
            // of its line they are a sub-expression of that rest.
            if (j > 0 && refresh(c) && j - 1 < c.ntok && is_call(c.extras[j - 1].kind) &&
                !reads_rest_of_line(c.tokens[j - 1], c.extras[j - 1])) {
                do_call(c, j - 1, sub, region_lo);
                i = j - 1;
            } else {
                if (apply_operators(c.frame, sub, ApplyMode::All)) c.applied = true;
                i = j;
            }
            break;
        }
        default:
            do_call(c, i, -1, region_lo);
            break;
        }
    }
    return kAtStart;
}

// Assigns the value to the variable at element `index` of frame f: in its slot while f is the
// current frame (`current`), else through a reference made for the current job and level, as
// the walk's assignment does.
void assign_frame_variable(Image* f, bool current, int index, const Value* value) {
    if (Value* slot = current ? own_slot(f, index) : nullptr) {
        assign_variable(slot, value);
        return;
    }
    RunState& rs = run();
    Value ref{};
    make_variable_reference(rs.current_job, rs.stack_level, index, &ref);
    assign_through(&ref, value);
}

// The walk of a line's first two tokens, "NAME =", when the rest of the line left one value:
// it pushes "=" and the variable, and the line's end then assigns the value to the variable
// (the three items "variable = value"). When the variable is one of the frame's own and the
// pushes cannot fail (the frame has room), the assignment is made at once, as that would make
// it; anything else is walked. `source` (0 or more) says that the value is the reference to
// that element of the frame, just pushed.
void walk_assignment(EvalContext& c, int source = -1) {
    // Where the walk would stop at once (its first look at the line), nothing happens.
    if (run().stop || !refresh(c)) return;
    Image* f = c.frame;
    int index = 0;
    if (c.ntok >= 2 && c.extras[1].kind == TK_OP && c.extras[1].op == OP_ASSIGN &&
        c.extras[0].kind == TK_VAR && f->count == c.line_base + 1 && f->count + 2 <= f->capacity &&
        !(f->elements[f->count - 1].flags & TF_OPERATOR) && frame_variable(c, 0, &index)) {
        // The value the reference stands for: a number, a short string or null in the slot is
        // what following the reference gives.
        bool current = frame_is_current(f);
        Value value{};
        const Value* from = current && source >= 0 ? own_slot(f, source) : nullptr;
        if (from && from->len() <= 8 && from->type() != T_VARREF && from->type() != T_STORED) {
            fast_copy(&value, from);
        } else {
            // Following the reference may read a stored string (and free memory for it).
            deref_value(&f->elements[f->count - 1].value, &value);
            current = frame_is_current(f);
        }
        assign_frame_variable(f, current, index, &value);
        f->count = static_cast<uint16_t>(c.line_base);
        c.applied = true;
        return;
    }
    walk(c, 1, false, c.line_base);
}

// A value that following it gives unchanged: a number, a short string or null.
inline bool stands_for_itself(const Value& v) { return v.len() <= 8 && v.type() != T_VARREF && v.type() != T_STORED; }

// The keyword call of token 0 (If, While, Return) on the one value the line's plan left, as
// do_call and call_builtin make it with the value pushed: the keyword takes that value
// (keyword_take_value hands it over as it would take it from the top of the frame), runs, and
// gives nothing, and the frame is left at the line's base. Taken only while the frame has room
// for the push, so that the frame grows when and as it would.
void run_keyword_on(EvalContext& c, const Value& value) {
    c.made_call = true;
    c.keyword_lo = c.line_base;
    c.ready = &value;
    // A call with no values of its own: the keyword takes the one handed to it, and (like every
    // call of token 0) never asks for the block under the line.
    Value result{};
    call_keyword(c.extras[0].fn, &result);
    c.ready = nullptr;
    c.tokens = nullptr;
}

// Assigns to frame f's variable at `index` the value `v` stands for, or (none) what frame f's
// own variable at element `source` holds, as walk_assignment assigns a line's value.
void assign_value_of(Image* f, int index, const Value* v, int source) {
    Value value{};
    if (!v) {
        const Value* from = frame_is_current(f) ? own_slot(f, source) : nullptr;
        if (from && stands_for_itself(*from)) {
            fast_copy(&value, from);
        } else {
            RunState& rs = run();
            Value ref{};
            make_variable_reference(rs.current_job, rs.stack_level, source, &ref);
            deref_value(&ref, &value);
        }
    } else if (stands_for_itself(*v)) {
        fast_copy(&value, v);
    } else {
        // Following a stored string may free memory for it.
        deref_value(v, &value);
    }
    assign_frame_variable(f, frame_is_current(f), index, &value);
}

// The assignment walk_assignment makes of a line's value to the frame variable of token 0,
// for a value not yet pushed (see run_plan). False, with nothing done, when the variable is not
// the frame's own.
// `v` is the value, or none when it is the frame's own variable at element `source` (then the
// value is what the reference to it gives).
// `target` is the variable's element when it was found since nothing else ran, else -1.
bool assign_planned_value(EvalContext& c, int target, const Value* v, int source = -1) {
    int index = target;
    if (index < 0 && !frame_variable(c, 0, &index)) return false;
    assign_value_of(c.frame, index, v, source);
    c.applied = true;
    return true;
}

// A call step of a plan: the built-in called with the Values the walk would hand it (a name as
// the reference to its variable, a constant as it is, a result as it came), as do_call calls it.
void plan_call(EvalContext& c, const LinePlan& p, const PlanStep& st, const int16_t* at, const Value* results,
               Value* out) {
    int call = st.left.index;
    c.made_call = true;
    // (do_call finds the block under the line at once when a call further left runs after this
    // one; the built-ins a plan calls never take it, but the line finds it when it would.)
    if (call_runs_later(c, call)) pending_block(c);
    const TokenExtra& x = c.extras[call];
    RunState& rs = run();
    Value values[kMaxBuiltinArgs];
    Value* args[kMaxBuiltinArgs] = {};
    const PlanItem* entry = p.call_args() + st.right.index;
    for (int k = 0; k < entry[0].source; ++k) {
        PlanItem it = entry[1 + k];
        if (it.source == PS_NAME) make_variable_reference(rs.current_job, rs.stack_level, at[it.index], &values[k]);
        else if (it.source == PS_CONSTANT) fast_copy(&values[k], &c.tokens[it.index].value);
        else fast_copy(&values[k], &results[it.index]);
        args[k] = &values[k];
    }
    invoke_builtin(x.fn, args, x.argc, out);
}

// A step of a plan other than plain integer arithmetic and member reads (which run_plan makes
// itself), on its items a and b.
[[gnu::noinline]] void other_step(EvalContext& c, const LinePlan& p, const PlanStep& st, const Value* a, const Value* b,
                                  const int16_t* at, const Value* results, Value* out) {
    if (st.op == kPlanCall) {
        plan_call(c, p, st, at, results, out);
        return;
    }
    switch (static_cast<OpCode>(st.op)) {
    case OP_ASSIGN: {
        // "target = value" at the end of a member assignment, as the operators assign.
        Value v{};
        deref_value(b, &v);
        assign_through(a, &v);
        out->clear();
        return;
    }
    default:
        binary_operator(static_cast<OpCode>(st.op), a, b, out);
        return;
    }
}

// The Value a plan item stands for while the plan runs: a step's result, the slot of a name's
// variable in the line's frame (found at `at`), or a constant token.
[[gnu::always_inline]] inline const Value* item_value(const Image* f, const Element* tokens, PlanItem it,
                                                      const int16_t* at, const Value* results) {
    if (it.source == PS_RESULT) return &results[it.index];
    if (it.source == PS_NAME) return &f->elements[at[it.index]].value;
    return &tokens[it.index].value;
}
[[gnu::always_inline]] inline const Value* plan_item_value(const EvalContext& c, PlanItem it, const int16_t* at,
                                                           const Value* results) {
    return item_value(c.frame, c.tokens, it, at, results);
}

// Whether the places a plan remembers for its names hold in frame f (found there, or in a frame
// laid out alike: `shape` gives f's shape when asked).
template <typename Shape>
inline bool plan_places_hold(const LinePlan& p, const Image* f, Shape shape) {
    return p.top && p.base == frame_base(f) && p.layout == g_frame_layout_epoch && p.top <= f->count &&
           (p.frame == f->head.datum() || (p.frame_shape && p.frame_shape == shape()));
}

// "NAME = Class:Method(arguments)" whose method's calls can be quick (see QuickCall), on the
// arguments the plan worked out: the call made on their values without pushing them, and its
// result assigned as walk_assignment assigns it after do_call pushed it. Taken only where the
// walk would not grow the frame (for the arguments, the result and the assignment) and would
// assign to a variable of the frame itself, with as many arguments as the method has
// parameters. False, with nothing done, when the line goes on as the walk goes.
// The method's header when the line is one, in frame f, else none.
Image* quick_assignment_header(const Image* f, const TokenExtra* x, const LinePlan& p) {
    Image* header = remembered_header(x[2]);
    if (!header) return nullptr;
    if (x[0].kind != TK_VAR || x[1].kind != TK_OP || x[1].op != OP_ASSIGN) return nullptr;
    if (p.nleft > kMaxBuiltinArgs || f->count + p.nleft > f->capacity || f->count + 3 > f->capacity ||
        !frame_is_current(f))
        return nullptr;
    return header;
}

// The quick call and the assignment of its result to frame f's variable at `index`.
bool quick_call_assigned(Image* f, const Element* tokens, Image* header, const LinePlan& p, int index,
                         const int16_t* at, const Value* results) {
    const Value* args[kMaxBuiltinArgs];
    const PlanItem* left = p.left();
    // The first argument lies on top.
    for (int k = 0; k < p.nleft; ++k) args[k] = item_value(f, tokens, left[p.nleft - 1 - k], at, results);
    Value result{};
    if (!try_quick_call_on(header, args, p.nleft, &result)) return false;
    assign_frame_variable(f, frame_is_current(f), index, &result);
    return true;
}

bool quick_assignment(EvalContext& c, const LinePlan& p, const int16_t* at, const Value* results) {
    Image* header = quick_assignment_header(c.frame, c.extras, p);
    int index = 0;
    if (!header || !frame_variable(c, 0, &index)) return false;
    if (!quick_call_assigned(c.frame, c.tokens, header, p, index, at, results)) return false;
    c.made_call = true;
    c.keyword_lo = c.line_base;
    c.applied = true;
    return true;
}

// Runs the plan of the line's last stretch in place of its walk (see LinePlan): the names are
// found first (a name the frame itself does not hold leaves the line to the walk, before
// anything happened), the operators are applied in the walk's order, the items the walk would
// leave are pushed, and the walk goes on before the stretch. False when the line is walked.
bool run_plan(EvalContext& c, const LinePlan& p) {
    if (run().stop) return false;
    Image* f = c.frame;
    // The walk of a member assignment pushes the whole line before it applies anything, and a
    // call runs with the items the walk pushed before it: where the frame would grow for those
    // pushes, the line is walked.
    if ((p.shape == PLAN_MEMBER || p.calls) && f->count + p.depth > f->capacity) return false;
    int16_t at[kMaxPlanTokens];
    const uint8_t* names = p.names();
    uint16_t* places = p.places();
    int target = -1;
    if (plan_places_hold(p, f, [&] { return line_shape(c); })) {
        // Where they were found the last time, in this frame or one laid out alike.
        for (int k = 0; k < p.nnames; ++k) at[names[k]] = static_cast<int16_t>(places[k]);
        if (p.shape == PLAN_ASSIGN) target = p.target;
    } else {
        // Forgotten first: a name not found below leaves the places half written.
        p.top = 0;
        int top = 0;
        for (int k = 0; k < p.nnames; ++k) {
            int index = 0;
            if (!frame_variable(c, names[k], &index)) return false;
            at[names[k]] = static_cast<int16_t>(index);
            places[k] = static_cast<uint16_t>(index);
            if (index >= top) top = index + 1;
        }
        if (p.shape == PLAN_ASSIGN) {
            if (!frame_variable(c, 0, &target)) return false;
            p.target = static_cast<uint16_t>(target);
            if (target >= top) top = target + 1;
        }
        // Finding them may have loaded lines (the shape is asked again).
        p.frame = f->head.datum();
        p.frame_shape = shape_now(f);
        p.base = frame_base(f);
        p.layout = g_frame_layout_epoch;
        p.top = static_cast<uint16_t>(top);
    }
    Value results[kMaxPlanTokens];
    auto value_of = [&](PlanItem it) { return plan_item_value(c, it, at, results); };
    const PlanStep* steps = p.steps();
    for (int k = 0; k < p.nsteps; ++k) {
        OpCode op = static_cast<OpCode>(steps[k].op);
        const Value* a = value_of(steps[k].left);
        const Value* b = value_of(steps[k].right);
        // (Plain integer arithmetic first: no call, member or assignment step is one.)
        if (plain_integer_operator(op, a, b, &results[k])) continue;
        // Any other step may raise, convert or load (the variable is looked for again).
        target = -1;
        // (A member read may load the structure, add the member or raise 712.)
        if (op == OP_MEMBER) member_operator(a, b, &results[k]);
        else other_step(c, p, steps[k], a, b, at, results, &results[k]);
        // A call that stopped the run ends the line where the walk would end it.
        if (steps[k].op == kPlanCall && run().stop) return true;
    }
    if (p.nsteps) c.applied = true;
    RunState& rs = run();
    const PlanItem* left = p.left();
    if (p.shape == PLAN_KEYWORD && p.nleft == 1 && left[0].source == PS_RESULT && f->count < f->capacity &&
        stands_for_itself(results[left[0].index]) && keyword_takes_one_value(c.extras[0].fn)) {
        run_keyword_on(c, results[left[0].index]);
        return true;
    }
    // "NAME = expression": the value is assigned where the walk of "NAME =" would assign it,
    // without being pushed first (taken only where walk_assignment would assign at once).
    if (p.shape == PLAN_ASSIGN && p.first == 2 && p.nleft == 1 && f->count + 3 <= f->capacity && !rs.stop &&
        c.tokens && c.epoch == line_epoch()) {
        PlanItem it = left[0];
        if (it.source == PS_RESULT && assign_planned_value(c, target, &results[it.index])) return true;
        if (it.source == PS_NAME && assign_planned_value(c, target, nullptr, at[it.index])) return true;
        if (it.source == PS_CONSTANT && !(c.tokens[it.index].flags & TF_OPERATOR) &&
            assign_planned_value(c, target, &c.tokens[it.index].value))
            return true;
    }
    if (p.shape == PLAN_CALL && p.call == 2 && quick_assignment(c, p, at, results)) return true;
    for (int k = 0; k < p.nleft; ++k) {
        PlanItem it = left[k];
        if (it.source == PS_RESULT) {
            push(c, &results[it.index], nullptr, 0);
        } else if (it.source == PS_NAME) {
            Value ref{};
            make_variable_reference(rs.current_job, rs.stack_level, at[it.index], &ref);
            push(c, &ref, nullptr, 0);
        } else {
            const Element& e = c.tokens[it.index];
            push(c, &e.value, &e.label, e.flags);
        }
    }
    // The plan lives with the line's tokens, which a call may drop: what follows it is taken
    // now.
    int call = p.call, before = p.first - 1;
    switch (p.shape) {
    case PLAN_KEYWORD:
        do_call(c, 0, -1, c.line_base);
        break;
    case PLAN_MEMBER:   // the stretch was the whole line
        break;
    case PLAN_CALL:
        do_call(c, call, c.line_base, c.line_base);
        if (call == 2) walk_assignment(c);
        else if (call > 0) walk(c, call - 1, false, c.line_base);
        break;
    default:
        if (before == 1) walk_assignment(c, p.nleft == 1 && left[0].source == PS_NAME ? at[left[0].index] : -1);
        else walk(c, before, false, c.line_base);
        break;
    }
    return true;
}

// ---- lines run without a context ------------------------------------------------------------
// Three shapes of planned line that loops meet on every pass run without an EvalContext when
// their plan's steps are all on plain integers: "NAME = expression", "If expression" and
// "NAME = Class:Method(arguments)" made as a quick call. Nothing they do asks for a context (If
// is handed its value, and the lines of its block make their own), and what the walk's context
// is for (the values pushed, the line found again after a call, the lone-value error) has
// nothing to do for them. Each checks, before anything is done, that run_plan would take the
// same way; else the line is run as any other, from its start.

// The plan's steps, on the names where they were found the last time: false, with nothing done,
// when the places do not hold or a step is not on two plain integers.
bool quiet_steps(Image* f, const Image* line, const LinePlan& p, int16_t* at, Value* results) {
    if (p.calls || p.shape == PLAN_MEMBER) return false;
    // (A line that reads members makes those reads its first steps: it is told at once.)
    const PlanStep* steps = p.steps();
    if (p.nsteps && !plain_integer_op(static_cast<OpCode>(steps[0].op))) return false;
    if (!plan_places_hold(p, f, [&] { return shape_now(f); })) return false;
    const uint8_t* names = p.names();
    const uint16_t* places = p.places();
    for (int k = 0; k < p.nnames; ++k) at[names[k]] = static_cast<int16_t>(places[k]);
    for (int k = 0; k < p.nsteps; ++k) {
        const Value* a = item_value(f, line->elements, steps[k].left, at, results);
        const Value* b = item_value(f, line->elements, steps[k].right, at, results);
        if (!plain_integer_operator(static_cast<OpCode>(steps[k].op), a, b, &results[k])) return false;
    }
    return true;
}

// "If expression": the keyword's call as run_keyword_on and invoke make it.
bool quiet_if(Image* f, const Image* line, const TokenExtra* x, const LinePlan& p) {
    if (p.shape != PLAN_KEYWORD || x[0].kind != TK_BUILTIN || !is_keyword_if(x[0].fn)) return false;
    const PlanItem* left = p.left();
    if (p.nleft != 1 || left[0].source != PS_RESULT || f->count >= f->capacity) return false;
    int16_t at[kMaxPlanTokens];
    Value results[kMaxPlanTokens];
    if (!quiet_steps(f, line, p, at, results)) return false;
    const Value& cond = results[left[0].index];
    if (!stands_for_itself(cond)) return false;
    run().job().at_method_top = 0;
    try {
        run_if(cond);
    } catch (const std::bad_alloc&) {
        raise_error(10320);
    } catch (...) {
    }
    return true;
}

// "NAME = Class:Method(arguments)" made as a quick call: what quick_assignment does.
bool quiet_quick_assignment(Image* f, const Image* line, const TokenExtra* x, const LinePlan& p) {
    if (p.shape != PLAN_CALL || p.call != 2) return false;
    Image* header = quick_assignment_header(f, x, p);
    if (!header) return false;
    int16_t at[kMaxPlanTokens];
    Value results[kMaxPlanTokens];
    if (!quiet_steps(f, line, p, at, results)) return false;
    if (!variable_place_holds(x[0], f, [&] { return shape_now(f); })) return false;
    return quick_call_assigned(f, line->elements, header, p, x[0].var_index, at, results);
}

// "NAME = expression": what run_plan's assignment does.
bool quiet_assignment(Image* f, const Image* line, const LinePlan& p) {
    if (p.shape != PLAN_ASSIGN || p.first != 2 || p.nleft != 1 || f->count + 3 > f->capacity) return false;
    PlanItem it = p.left()[0];
    if (it.source == PS_CONSTANT && (line->elements[it.index].flags & TF_OPERATOR)) return false;
    int16_t at[kMaxPlanTokens];
    Value results[kMaxPlanTokens];
    if (!quiet_steps(f, line, p, at, results)) return false;
    if (it.source == PS_NAME) assign_value_of(f, p.target, nullptr, at[it.index]);
    else assign_value_of(f, p.target, it.source == PS_RESULT ? &results[it.index] : &line->elements[it.index].value, -1);
    return true;
}

bool run_quietly(Image* f, const Image* line, const TokenExtra* x, const LinePlan& p) {
    if (run().stop) return false;
    return quiet_assignment(f, line, p) || quiet_if(f, line, x, p) || quiet_quick_assignment(f, line, x, p);
}

// The end of a line: its value (the top item above its base) to `result`, and the frame back to
// its base.
void leave_line(Image* frame, int base, Value* result) {
    if (result && frame->count > base) deref_value(&frame->elements[frame->count - 1].value, result);
    if (frame->count > base) frame->count = static_cast<uint16_t>(base);
}

bool is_start_text(const char* t) {
    if (!t) return false;
    while (*t == ' ') ++t;
    return line_starts_with_word(t, "start") && t[5] == 0;
}

}  // namespace

EvalContext* current_eval() { return g_eval; }

bool frame_is_current(const Image* f) {
    RunState& rs = run();
    return f && f == current_frame() && rs.current_job >= 0 && rs.current_job <= 1 && rs.jobs[rs.current_job].exists;
}
void set_line_plans(bool on) { g_plans = on; }
bool line_plans_on() { return g_plans; }
LoopBounds& loop_bounds() { return g_bounds; }

const Value* pending_block(EvalContext& c) {
    if (!c.pending_known) {
        c.pending_known = true;
        c.pending.clear();
        if (Image* line = c.line.get())
            if (Image* b = block_under(line)) fast_copy(&c.pending, &b->head);
    }
    return is_null(&c.pending) ? nullptr : &c.pending;
}

void evaluate_line(Image* line, Value* result, const EvalOptions& options) {
    if (result) result->clear();
    Image* frame = current_frame();
    if (!frame || !line) return;
    const LinePlan* plan = nullptr;
    TokenExtra* x = nullptr;
    if (options.known) {
        x = options.known->extras;
        plan = options.known->plan;
    } else {
        x = ensure_prepared(line, &plan);
    }
    if (!x || line->count == 0) return;
    const int base = frame->count;
    if (g_plans && plan && plan->shape != PLAN_NONE && run_quietly(frame, line, x, *plan)) {
        // What the rest of this routine does after a line that made a call or an assignment.
        if (!run().stop) apply_region(frame, base, ApplyMode::All);
        leave_line(frame, base, result);
        return;
    }
    EvalScope scope;
    EvalContext& c = scope.c;
    c.frame = frame;
    c.line.set(line);
    c.tokens = line->elements;
    c.extras = x;
    c.ntok = line->count;
    note_tokens_found(c);
    c.line_base = frame->count;
    // An unlabelled built-in token is a keyword, and "for" is the one keyword For's handler has.
    c.for_line = x[0].kind == TK_BUILTIN && is_keyword_for(x[0].fn) && is_null(&line->elements[0].label);
    if (c.for_line) g_bounds = LoopBounds{};

    if (!g_plans) plan = nullptr;
    if (!plan || plan->shape == PLAN_NONE || !run_plan(c, *plan)) walk(c, c.ntok - 1, false, c.line_base);
    if (!run().stop && apply_region(frame, c.line_base, ApplyMode::All)) c.applied = true;
    if (!run().stop && !c.made_call && !c.applied && !options.exempt_lone_value) {
        Image* im = c.line.get();
        const char* t = im ? text_line_of(im) : "";
        if (!is_start_text(t)) raise_error(742, t);
    }
    leave_line(frame, c.line_base, result);
}

bool keyword_has_values() {
    EvalContext* c = g_eval;
    return c && (c->ready || (c->frame && c->frame->count > c->keyword_lo));
}

bool keyword_take_value(Value* out) {
    out->clear();
    EvalContext* c = g_eval;
    if (c && c->ready) {
        fast_copy(out, c->ready);
        c->ready = nullptr;
        return true;
    }
    if (!c || !c->frame || c->frame->count <= c->keyword_lo) return false;
    Image* f = c->frame;
    const Value& top = f->elements[f->count - 1].value;
    if (f->count == c->keyword_lo + 1 && !(f->elements[f->count - 1].flags & TF_OPERATOR) && top.len() <= 8 &&
        top.type() != T_VARREF && top.type() != T_STORED) {
        // One value that is no operator (nothing to apply) and stands for itself.
        fast_copy(out, &top);
        f->count = static_cast<uint16_t>(c->keyword_lo);
        return true;
    }
    if (apply_operators(c->frame, c->keyword_lo, ApplyMode::All)) c->applied = true;
    if (c->frame->count <= c->keyword_lo) return false;
    deref_value(&c->frame->elements[c->frame->count - 1].value, out);
    c->frame->count = static_cast<uint16_t>(c->keyword_lo);
    return true;
}

bool keyword_take_first_value(Value* out) {
    out->clear();
    EvalContext* c = g_eval;
    if (!c || !c->frame || c->frame->count <= c->keyword_lo) return false;
    Image* f = c->frame;
    if (apply_operators(f, c->keyword_lo, ApplyMode::FirstValue)) c->applied = true;
    if (f->count <= c->keyword_lo) return false;
    const Element& top = f->elements[f->count - 1];
    if (top.flags & TF_OPERATOR) return false;
    deref_value(&top.value, out);
    --f->count;
    return true;
}

int keyword_take_items(Element* out, int max) {
    EvalContext* c = g_eval;
    if (!c || !c->frame) return 0;
    int n = 0;
    for (int k = c->frame->count - 1; k >= c->keyword_lo && n < max; --k) out[n++] = c->frame->elements[k];
    if (c->frame->count > c->keyword_lo) c->frame->count = static_cast<uint16_t>(c->keyword_lo);
    return n;
}

}  // namespace kelp
