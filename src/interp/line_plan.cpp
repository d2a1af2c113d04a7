// Working out a line's plan: the walk of the stretch at its end, made on the tokens alone.
//
// The simulation below follows the evaluator's walk and the operators' application passes step
// by step (see Evaluator and Operators), but on symbolic items: a token, or the result of an
// earlier step. Member reads ("p -> x") are steps like the two-operand operators, made first,
// as the first pass makes them. Whatever it cannot follow exactly (a call, a brace group, a
// prefix operator, a subscript, an assignment inside the stretch, unmatched parentheses) leaves
// the line without a plan.
#include "interp/line_plan.h"

#include "interp/operators.h"
#include "interp/statements.h"
#include "lib/number_lib.h"
#include "lib/string_lib.h"
#include "object/value_access.h"

namespace kelp {

namespace {

struct SimItem {
    bool is_op;
    uint8_t op;
    PlanItem item;
};

enum class Mode { All, BeforeCall };

struct Sim {
    const Element* tokens = nullptr;
    const TokenExtra* x = nullptr;
    int n = 0;
    int first = 0;                       // the stretch's first token
    bool top_level_separators = false;   // whether "," may stand outside parentheses
    int assign_at = -1;                  // the token of the one "=" the stretch may hold
    LinePlan* plan = nullptr;
    SimItem stack[kMaxPlanTokens];
    int top = 0;
    int most = 0;   // the highest top
    bool ok = true;
};

constexpr int kAtStart = -1;

bool is_call_kind(uint8_t k) { return k == TK_BUILTIN || k == TK_METHOD || k == TK_POLY; }

// A plan applies the passes of the operators but never an assignment ("=" is level 0 here).
int level_of(uint8_t op) { return op == OP_ASSIGN ? 0 : operator_level(static_cast<OpCode>(op)); }

bool unary_candidate(uint8_t op) {
    return op == OP_SUB || op == OP_ADD || op == OP_NOT || op == OP_TILDE || op == OP_MUL || op == OP_INC ||
           op == OP_DEC;
}

void push(Sim& s, SimItem it) {
    if (s.top >= kMaxPlanTokens) {
        s.ok = false;
        return;
    }
    s.stack[s.top++] = it;
    if (s.top > s.most) s.most = s.top;
}

// The step of operator items[i] between its two neighbours; its result takes the left one's
// place. False when the plan has no room for it.
bool add_step(Sim& s, SimItem* items, int i) {
    LinePlan& p = *s.plan;
    if (p.nsteps >= p.room) return false;
    PlanStep& st = p.steps()[p.nsteps];
    st.op = items[i].op;
    st.left = items[i - 1].item;
    st.right = items[i + 1].item;
    items[i - 1].item = PlanItem{PS_RESULT, p.nsteps};
    ++p.nsteps;
    return true;
}

// Built-ins whose calls a plan makes: they read nothing but their arguments (not the frame, not
// the lines, not the block under the line) and give a number or a string, never a structure.
bool plain_builtin(BuiltinFn fn) {
    return fn == str_len || fn == str_in || fn == str_ind || fn == num_abs || fn == num_int;
}

void apply(Sim& s, int lo, Mode mode);

// The call of token `call`, whose parenthesised arguments are the items from `sub` up: applied
// as the call applies them, then the call step, whose result takes their place.
bool call_step(Sim& s, int call, int sub) {
    const TokenExtra& x = s.x[call];
    if (x.kind != TK_BUILTIN || !plain_builtin(x.fn)) return false;
    apply(s, sub, Mode::All);
    int n = s.top - sub;
    LinePlan& p = *s.plan;
    if (!s.ok || n != x.argc || p.nsteps >= p.room || p.ncallargs + n + 1 > p.room) return false;
    for (int k = sub; k < s.top; ++k)
        if (s.stack[k].is_op) return false;
    PlanItem* entry = p.call_args() + p.ncallargs;
    entry[0] = PlanItem{static_cast<uint8_t>(n), 0};
    // The first argument lies on top.
    for (int k = 0; k < n; ++k) entry[1 + k] = s.stack[s.top - 1 - k].item;
    PlanStep& st = p.steps()[p.nsteps];
    st.op = kPlanCall;
    st.left = PlanItem{PS_CONSTANT, static_cast<uint8_t>(call)};
    st.right = PlanItem{PS_CONSTANT, p.ncallargs};
    p.ncallargs = static_cast<uint8_t>(p.ncallargs + n + 1);
    p.calls = true;
    s.top = sub;
    push(s, SimItem{false, 0, PlanItem{PS_RESULT, p.nsteps}});
    ++p.nsteps;
    return s.ok;
}

// The application passes on the items from `lo` up, as apply_operators makes them.
void apply(Sim& s, int lo, Mode mode) {
    int n = s.top - lo;
    if (n <= 0) return;
    SimItem items[kMaxPlanTokens];
    bool any = false;
    for (int k = 0; k < n; ++k) {
        items[k] = s.stack[s.top - 1 - k];   // line order
        any = any || items[k].is_op;
    }
    if (!any) return;
    bool members = false, unary = false;
    unsigned levels = 0;
    for (int i = 0; i < n; ++i) {
        if (!items[i].is_op) continue;
        if (items[i].op == OP_MEMBER) members = true;
        if (unary_candidate(items[i].op)) unary = true;
        levels |= 1u << level_of(items[i].op);
    }
    if (!members && !unary && !(levels & ~1u)) return;
    // An operator at the left edge is a prefix operator (or waits for a call's result).
    if (items[0].is_op) {
        s.ok = false;
        return;
    }
    // The first pass: member reads, left to right, each between two values.
    for (int i = 0; members && i < n; ++i) {
        if (!items[i].is_op || items[i].op != OP_MEMBER) continue;
        if (i + 1 >= n || items[i - 1].is_op || items[i + 1].is_op || !add_step(s, items, i)) {
            s.ok = false;
            return;
        }
        for (int k = i; k + 2 < n; ++k) items[k] = items[k + 2];
        n -= 2;
        --i;
    }
    if (unary) {
        for (int i = n - 1; i >= 0; --i) {
            if (!items[i].is_op || !unary_candidate(items[i].op)) continue;
            if (i == 0 || items[i - 1].is_op) {
                s.ok = false;
                return;
            }
        }
    }
    bool assigns = false;
    for (int i = 0; i < n; ++i) assigns = assigns || (items[i].is_op && items[i].op == OP_ASSIGN);
    if (assigns && mode != Mode::All) {
        s.ok = false;
        return;
    }
    for (int level = 1; level <= 5; ++level) {
        if (!(levels & (1u << level))) continue;
        if (mode == Mode::BeforeCall && (level == 3 || level == 5)) continue;
        for (int i = 1; i + 1 < n; ++i) {
            if (!items[i].is_op || level_of(items[i].op) != level) continue;
            if (items[i - 1].is_op || items[i + 1].is_op) continue;
            if (!add_step(s, items, i)) {
                s.ok = false;
                return;
            }
            for (int k = i; k + 2 < n; ++k) items[k] = items[k + 2];
            n -= 2;
            --i;
        }
    }
    // The assignment comes last (the operators' level 6); it leaves nothing. Followed only as
    // "target = value", all else having been applied.
    if (assigns) {
        if (n != 3 || !items[1].is_op || items[1].op != OP_ASSIGN || items[0].is_op || items[2].is_op ||
            !add_step(s, items, 1)) {
            s.ok = false;
            return;
        }
        n = 0;
    }
    for (int k = 0; k < n; ++k) s.stack[lo + k] = items[n - 1 - k];
    s.top = lo + n;
}

// The walk from token i leftwards down to the stretch's first token; inside parentheses it
// returns the position of the matching "(".
int walk(Sim& s, int i, bool in_sub) {
    for (; i >= s.first && s.ok; --i) {
        const TokenExtra& x = s.x[i];
        switch (x.kind) {
        case TK_SEP:
            if (!in_sub && !s.top_level_separators) s.ok = false;
            break;
        case TK_CONST:
            push(s, SimItem{false, 0, PlanItem{PS_CONSTANT, static_cast<uint8_t>(i)}});
            break;
        case TK_VAR: {
            LinePlan& p = *s.plan;
            if (p.nnames >= p.room) {
                s.ok = false;
                break;
            }
            p.names()[p.nnames++] = static_cast<uint8_t>(i);
            push(s, SimItem{false, 0, PlanItem{PS_NAME, static_cast<uint8_t>(i)}});
            break;
        }
        case TK_OP:
            if (level_of(x.op) == 0 && x.op != OP_MEMBER && i != s.assign_at) s.ok = false;   // "[", "]", "!", ...
            else push(s, SimItem{true, x.op, PlanItem{}});
            break;
        case TK_OPEN:
            if (in_sub) return i;
            s.ok = false;
            break;
        case TK_CLOSE: {
            int sub = s.top;
            int j = walk(s, i - 1, true);
            if (!s.ok) break;
            // Unmatched: not something a plan follows.
            if (j < s.first) {
                s.ok = false;
                break;
            }
            // The parentheses of a call: only the calls a plan makes. (After a keyword that
            // reads the rest of its line they are a sub-expression.)
            if (j > 0 && is_call_kind(s.x[j - 1].kind) && !reads_rest_of_line(s.tokens[j - 1], s.x[j - 1])) {
                if (j - 1 < s.first || !call_step(s, j - 1, sub)) s.ok = false;
                i = j - 1;
                break;
            }
            apply(s, sub, Mode::All);
            i = j;
            break;
        }
        default:   // calls and brace groups
            s.ok = false;
            break;
        }
    }
    if (in_sub) s.ok = false;   // the "(" lies before the stretch
    return kAtStart;
}

// Simulates the stretch [first, last]; true when the plan follows it.
bool simulate(Sim& s, int last) {
    walk(s, last, false);
    return s.ok;
}

void finish(Sim& s, PlanShape shape) {
    LinePlan& p = *s.plan;
    for (int k = 0; k < s.top; ++k) p.left()[k] = s.stack[k].item;
    p.nleft = static_cast<uint8_t>(s.top);
    p.depth = static_cast<uint8_t>(s.most);
    p.shape = shape;
}

// The plan of the stretch from token `first` to the line's end, applied as at the line's end,
// when it leaves `left` items; else none.
void plan_to_the_end(Sim& s, int first, int left, PlanShape shape) {
    LinePlan* plan = s.plan;
    s.first = first;
    if (simulate(s, s.n - 1)) {
        apply(s, 0, Mode::All);
        if (s.ok && s.top == left) {
            plan->first = static_cast<uint8_t>(first);
            finish(s, shape);
            return;
        }
    }
    plan->nnames = plan->nsteps = plan->ncallargs = 0;
    plan->calls = false;
}

bool is_word(const Element& e, const TokenExtra& x, const char* word) {
    if (x.kind != TK_BUILTIN || !is_null(&e.label) || !e.value.is_string_type()) return false;
    const char* t = text_of(&e.value);
    return t && name_equal(t, word);
}

}  // namespace

void make_line_plan(const Element* tokens, const TokenExtra* extras, int n, LinePlan* plan) {
    plan->shape = PLAN_NONE;
    plan->call = plan->first = plan->nnames = plan->nsteps = plan->nleft = plan->ncallargs = 0;
    plan->calls = false;
    plan->depth = 0;
    plan->room = static_cast<uint16_t>(n);
    plan->frame = plan->frame_shape = plan->layout = 0;
    plan->base = plan->top = plan->target = 0;
    if (n < 2 || n > kMaxPlanTokens) return;
    // A For line hands its "=" to the keyword; New takes its names as they are.
    if (is_word(tokens[0], extras[0], "for") || is_word(tokens[0], extras[0], "new")) return;

    Sim s;
    s.tokens = tokens;
    s.x = extras;
    s.n = n;
    s.first = 0;
    s.top_level_separators = false;
    s.plan = plan;
    const TokenExtra& last = extras[n - 1];

    // ... CALL ( arguments ): the stretch is what the parentheses hold.
    if (last.kind == TK_CLOSE) {
        int depth = 0, open = -1;
        for (int k = n - 1; k >= 0; --k) {
            if (extras[k].kind == TK_CLOSE) ++depth;
            else if (extras[k].kind == TK_OPEN && --depth == 0) {
                open = k;
                break;
            }
        }
        if (open > 0 && is_call_kind(extras[open - 1].kind) && extras[open - 1].kind != TK_POLY &&
            !reads_rest_of_line(tokens[open - 1], extras[open - 1])) {
            s.first = open + 1;
            s.top_level_separators = true;
            if (simulate(s, n - 2)) {
                apply(s, 0, Mode::All);
                if (s.ok) {
                    plan->call = static_cast<uint8_t>(open - 1);
                    plan->first = static_cast<uint8_t>(open);
                    finish(s, PLAN_CALL);
                }
            }
            if (!s.ok) {
                plan->nnames = plan->nsteps = plan->ncallargs = 0;
                plan->calls = false;
            }
            return;
        }
    }
    // KEYWORD expression, for the keywords that read the rest of their line: the arithmetic is
    // applied before the keyword's call, and the keyword applies the rest (but Case, which takes
    // the value on its right and leaves the rest to be applied to its result: planned only when
    // the arithmetic leaves that one value).
    if (reads_rest_of_line(tokens[0], extras[0])) {
        s.first = 1;
        if (simulate(s, n - 1)) {
            apply(s, 0, Mode::BeforeCall);
            if (s.ok && !is_keyword_case(extras[0].fn)) apply(s, 0, Mode::All);
            if (s.ok && s.top == 1) {
                plan->first = 1;
                finish(s, PLAN_KEYWORD);
                return;
            }
        }
        plan->nnames = plan->nsteps = plan->ncallargs = 0;
        plan->calls = false;
        return;
    }
    // NAME -> member (-> member ...) = expression: the whole line is the stretch, as the walk
    // leaves it all to the application at the line's end.
    int eq = 1;
    while (eq + 1 < n && extras[eq].kind == TK_OP && extras[eq].op == OP_MEMBER && extras[eq + 1].kind == TK_CONST)
        eq += 2;
    if (eq >= 3 && eq + 1 < n && extras[0].kind == TK_VAR && extras[eq].kind == TK_OP && extras[eq].op == OP_ASSIGN) {
        s.assign_at = eq;
        plan_to_the_end(s, 0, 0, PLAN_MEMBER);
        return;
    }
    // NAME = expression.
    if (n >= 3 && extras[0].kind == TK_VAR && extras[1].kind == TK_OP && extras[1].op == OP_ASSIGN)
        plan_to_the_end(s, 2, 1, PLAN_ASSIGN);
}

}  // namespace kelp
