// Quick calls: working out a method's form from its planned lines, and running it.
#include "interp/quick_call.h"

#include "interp/evaluator.h"
#include "interp/tracing.h"
#include "interp/line_plan.h"
#include "interp/line_ref.h"
#include "interp/operators.h"
#include "interp/prepared_line.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "interp/statements.h"
#include "object/tokenizer.h"
#include "base/value_copy.h"
#include "lib/string_lib.h"
#include "object/text.h"
#include "object/value_access.h"

namespace kelp {

namespace {

// A frame holds "method", "from" and the parameters, and an assignment line's walk may push
// three items on top of them: all of that within the room of a new frame, so that the full
// call never grows its frame (which would take other blocks).
constexpr int kQuickParams = kFrameSlots - kFirstVariable - 3;
constexpr int kQuickLines = 8;
constexpr int kQuickSteps = 48;
constexpr int kQuickConstants = 16;
constexpr size_t kForms = 64;   // a power of two

// The numbers a form works on lie in one row, so that a step names each of its operands by
// position: the parameters first, then the constants, then the results of the steps. The
// parameters and constants are also kept as the Values they are (a line that assigns or
// returns one of them hands on that Value, as the full call would).
constexpr int kConstantsAt = kQuickParams;
constexpr int kResultsAt = kConstantsAt + kQuickConstants;
constexpr int kSlots = kResultsAt + kQuickSteps;
constexpr uint8_t kReturned = 0xFF;

struct QuickStep {
    uint8_t op;
    uint8_t left, right;   // slots
};
struct QuickLine {
    uint8_t target;   // the parameter the line assigns to, or kReturned
    uint8_t nsteps;
    uint8_t value;    // the slot the line assigns or returns
};

enum class Verdict : uint8_t {
    Unknown,   // a line was not prepared yet: asked again at the next call
    Full,      // the method's calls are full calls
    Quick,
};

// The form of one method: its lines' steps one after another, and the row they work on (its
// constants filled in when the form was worked out; quick calls never nest, so one row serves
// every call).
struct QuickForm {
    const Image* header = nullptr;
    uint32_t epoch = 0;
    Verdict verdict = Verdict::Unknown;
    uint8_t nparams = 0;
    uint8_t nlines = 0;
    uint8_t nconstants = 0;
    uint8_t nsteps = 0;
    QuickLine lines[kQuickLines];
    QuickStep steps[kQuickSteps];
    int32_t nums[kSlots];
    Value values[kResultsAt];
};

// Sets slot `k` (a parameter or a constant) to a plain integer's Value.
void set_slot(QuickForm& q, int k, const Value* v) {
    fast_copy(&q.values[k], v);
    q.nums[k] = static_cast<int32_t>(q.values[k].datum());
}

QuickForm g_forms[kForms];
bool g_quick = true;
uint64_t g_count = 0;

QuickForm& form_slot(const Image* header) {
    auto k = reinterpret_cast<uintptr_t>(header);
    return g_forms[((k >> 4) ^ (k >> 12)) & (kForms - 1)];
}

struct Builder {
    QuickForm& q;
    const Value* labels[kQuickParams] = {};

    // The parameter a name token names, as the frame's own lookup finds it (the last one of
    // that name), or -1.
    int parameter(const Element& token) const {
        const char* t = name_of(token.value);
        char word[256];
        bounded_copy(word, t ? t : "", sizeof word);
        if (!word[0] || (word[0] >= '0' && word[0] <= '9')) return -1;
        for (int k = q.nparams - 1; k >= 0; --k)
            if (label_names(*labels[k], word)) return k;
        return -1;
    }

    // The slot of a plan item of the line; a result only of the line's steps before `steps`,
    // which begin at `first` in the form.
    bool item(const Image* line, const TokenExtra* x, PlanItem it, int first, int steps, uint8_t* out) {
        switch (it.source) {
        case PS_RESULT:
            if (it.index >= steps) return false;
            *out = static_cast<uint8_t>(kResultsAt + first + it.index);
            return true;
        case PS_NAME: {
            if (it.index >= line->count || x[it.index].kind != TK_VAR) return false;
            int k = parameter(line->elements[it.index]);
            if (k < 0) return false;
            *out = static_cast<uint8_t>(k);
            return true;
        }
        case PS_CONSTANT: {
            if (it.index >= line->count || q.nconstants >= kQuickConstants) return false;
            const Element& e = line->elements[it.index];
            int64_t ignored = 0;
            if ((e.flags & TF_OPERATOR) || !plain_integer(&e.value, &ignored)) return false;
            *out = static_cast<uint8_t>(kConstantsAt + q.nconstants++);
            set_slot(q, *out, &e.value);
            return true;
        }
        default: return false;
        }
    }

    // The line's steps and its one value, assigned to parameter `target` (or returned: -1).
    bool add_line(const Image* line, const TokenExtra* x, const LinePlan& p, int target) {
        if (q.nlines >= kQuickLines || q.nsteps + p.nsteps > kQuickSteps) return false;
        const PlanStep* st = p.steps();
        const int first = q.nsteps;
        for (int k = 0; k < p.nsteps; ++k) {
            if (!plain_integer_op(static_cast<OpCode>(st[k].op))) return false;
            QuickStep& s = q.steps[first + k];
            s.op = st[k].op;
            if (!item(line, x, st[k].left, first, k, &s.left) || !item(line, x, st[k].right, first, k, &s.right))
                return false;
        }
        QuickLine& l = q.lines[q.nlines];
        if (!item(line, x, p.left()[0], first, p.nsteps, &l.value)) return false;
        l.target = target >= 0 ? static_cast<uint8_t>(target) : kReturned;
        l.nsteps = p.nsteps;
        q.nsteps = static_cast<uint8_t>(q.nsteps + p.nsteps);
        ++q.nlines;
        return true;
    }
};

// The next line that is not blank, as next_meaningful_line finds it but only among the lines at
// hand (`missing` when one is not).
Image* next_held_line(Image* line, bool* missing) {
    for (Image* l = text_next_line_held(line, missing); l; l = text_next_line_held(l, missing))
        if (!line_is_blank(l)) return l;
    return nullptr;
}

// Works out the form of the method whose header is `header` (see quick_call.h): its parameters
// from the header's roles, then its body's lines in the order run_block runs them, each at the
// body's indentation with nothing indented under it, up to the Return.
Verdict work_out(Image* header, QuickForm& q) {
    q.nparams = q.nlines = q.nconstants = q.nsteps = 0;
    const TokenExtra* roles = prepared_header_tokens(header);
    if (!roles) return Verdict::Unknown;
    Builder b{q};
    for (int k = 0; k < header->count; ++k) {
        uint8_t role = roles[k].op;
        if (role == HR_SKIP) continue;
        if (role != HR_PARAMETER || q.nparams >= kQuickParams) return Verdict::Full;
        b.labels[q.nparams++] = &header->elements[k].value;
    }
    bool missing = false;
    Image* line = next_held_line(header, &missing);
    int level = line ? line->indentation : 0;
    while (line) {
        const TokenExtra* x = prepared_extras(line);
        if (!x) return Verdict::Unknown;
        const LinePlan* p = prepared_plan(line);
        if (!p || p->shape == PLAN_NONE || p->calls || p->nleft != 1 || line->count == 0) return Verdict::Full;
        bool returns = p->shape == PLAN_KEYWORD && is_keyword_return(x[0].fn);
        int target = -1;
        if (!returns) {
            if (p->shape != PLAN_ASSIGN || p->first != 2 || x[0].kind != TK_VAR) return Verdict::Full;
            target = b.parameter(line->elements[0]);
            if (target < 0) return Verdict::Full;
        }
        if (!b.add_line(line, x, *p, target)) return Verdict::Full;
        if (returns) return Verdict::Quick;
        Image* next = next_held_line(line, &missing);
        if (!next || next->indentation != level) break;
        line = next;
    }
    return missing ? Verdict::Unknown : Verdict::Full;
}

// Sets parameter `k` to the value it takes from the argument `top` on the caller's frame, when
// it is a plain integer: the argument itself, or the caller's variable it refers to (what
// binding the parameter by value gives). False for anything else.
bool plain_argument(const Value& top, const Image* caller, QuickForm& q, int k) {
    const Value* v = top.type() == T_VARREF ? frame_slot_named(top, caller, run().stack_level) : &top;
    int64_t ignored = 0;
    if (!v || !plain_integer(v, &ignored)) return false;
    set_slot(q, k, v);
    return true;
}

// Whether the full call would run its lines as the form runs them: nothing pending that a line
// shows or a block end sees, no hook to be told of lines, the lines' plans in use.
bool runs_as_planned(const QuickForm& q) {
    const RunState& rs = run();
    const Job& job = rs.jobs[rs.current_job];
    const TraceHooks& h = trace_hooks();
    if (rs.stop || (rs.flags & RF_ERROR_PENDING) || job.break_flag || job.continue_flag || job.repeat_line) return false;
    if (h.trace_line || h.trace_block_end || !line_plans_on()) return false;
    return !rs.line_budget_on || rs.line_budget >= q.nlines;
}

// The form of the method, when its calls can be quick and the full call would run its lines as
// the form runs them; else none.
QuickForm* quick_form(Image* header, Image* caller) {
    if (!g_quick || !header) return nullptr;
    QuickForm& q = form_slot(header);
    uint32_t epoch = line_layout_epoch();
    if (q.header != header || q.epoch != epoch || q.verdict == Verdict::Unknown) {
        q.verdict = work_out(header, q);
        q.header = header;
        q.epoch = epoch;
    }
    if (q.verdict != Verdict::Quick || !caller || caller != current_frame() || !runs_as_planned(q)) return nullptr;
    return &q;
}

// Runs the form on the parameters in its slots; when every step gave a 32-bit result, the call
// is made as the full call makes it, the caller's frame losing `bound` items (the arguments
// the binding takes) first.
bool run_form(QuickForm& q, Image* caller, int bound, Value* result) {
    int32_t* nums = q.nums;
    Value returned{};
    const QuickStep* st = q.steps;
    for (const QuickLine* l = q.lines; l < q.lines + q.nlines; ++l) {
        // Every slot holds a plain integer (the parameters were checked, the constants are, and
        // a result beyond 32 bits leaves the call to the full call).
        for (const QuickStep* end = st + l->nsteps; st < end; ++st) {
            int64_t r = 0;
            if (!plain_integer_result(static_cast<OpCode>(st->op), nums[st->left], nums[st->right], &r) ||
                r < INT32_MIN || r > INT32_MAX)
                return false;
            nums[kResultsAt + (st - q.steps)] = static_cast<int32_t>(r);
        }
        Value* target = l->target != kReturned ? &q.values[l->target] : &returned;
        if (l->value >= kResultsAt) set_plain_integer(target, nums[l->value]);
        else fast_copy(target, &q.values[l->value]);
        if (l->target != kReturned) nums[l->target] = nums[l->value];
    }

    // From here on the call is made: what the full call leaves, in its order.
    if (!enter_unseen_frame()) return false;
    ++g_count;
    RunState& rs = run();
    Job& job = rs.job();
    caller->count = static_cast<uint16_t>(caller->count - bound);
    if (rs.line_budget_on) rs.line_budget -= q.nlines;
    job.at_method_top = 0;   // the Return is a built-in call
    fast_copy(&job.trace_result, &returned);
    rs.stop = 1;
    leave_unseen_frame();
    fast_copy(result, &rs.job().trace_result);
    rs.job().trace_result.clear();
    return true;
}

}  // namespace

bool try_quick_call(Image* header, CallSite& s, Value* result) {
    Image* caller = s.frame;
    QuickForm* q = quick_form(header, caller);
    if (!q) return false;
    // The arguments the binding takes: the top n items, all above the line's base and the mark.
    const int n = q->nparams;
    const int floor = s.line_base > s.mark ? s.line_base : s.mark;
    if (n > 0 && (s.mark < 0 || caller->count - n < floor)) return false;
    for (int k = 0; k < n; ++k)
        if (!plain_argument(caller->elements[caller->count - 1 - k].value, caller, *q, k)) return false;
    return run_form(*q, caller, n, result);
}

bool try_quick_call_on(Image* header, const Value* const* args, int nargs, Value* result) {
    Image* caller = current_frame();
    QuickForm* q = quick_form(header, caller);
    if (!q || nargs != q->nparams) return false;
    int64_t ignored = 0;
    for (int k = 0; k < nargs; ++k) {
        if (!plain_integer(args[k], &ignored)) return false;
        set_slot(*q, k, args[k]);
    }
    return run_form(*q, caller, 0, result);
}

void set_quick_calls(bool on) { g_quick = on; }
uint64_t quick_call_count() { return g_count; }

}  // namespace kelp
