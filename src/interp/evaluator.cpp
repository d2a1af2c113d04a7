// Evaluating a prepared line on the current frame.
#include "interp/evaluator.h"

#include <cstring>
#include <new>

#include "interp/calls.h"
#include "base/errors.h"
#include "interp/method_lookup.h"
#include "interp/operators.h"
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

// The line's tokens, found again when a call may have taken them: its image moved (a flush, an
// edit), or the line lost those elements or its prepared mark (its words were read, its text
// changed).
bool refresh(EvalContext& c) {
    if (c.tokens && !c.after_call && c.epoch == line_epoch()) return true;
    Image* im = c.line.get();
    if (!im) return false;
    if (c.tokens && im->elements == c.tokens && im->count == c.ntok && (im->iflags & IF_PREPARED) &&
        prepared_extras(im) == c.extras) {
        c.epoch = line_epoch();
        c.after_call = false;
        return true;
    }
    TokenExtra* x = ensure_prepared(im);
    if (!x) return false;
    c.tokens = im->elements;
    c.extras = x;
    c.ntok = im->count;
    c.epoch = line_epoch();
    c.after_call = false;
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

void push_variable(EvalContext& c, int i) {
    Value ref{};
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

// The inline cache of a call token: its method, when it still stands for this class.
bool cached_method(const TokenExtra& x, const char* cls, Value* text) {
    if (is_null(&x.method_text) || x.method_gen != method_lookup_generation()) return false;
    const char* cached_class = name_of(x.method_class);
    if (!cached_class || !name_equal(cached_class, cls)) return false;
    copy_value(text, &x.method_text);
    return true;
}

void call_method_token(EvalContext& c, int i, const char* cls, const char* method, CallSite& site, Value* result) {
    Value text{};
    if (cached_method(c.extras[i], cls, &text)) {
        Image* header = line_image(&text);
        char hc[80];
        if (!header || !header_names(header->text, hc, sizeof hc)) {
            raise_error(10744);
            return;
        }
        call_interpreted_header(header, site, result);
        return;
    }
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
    TokenExtra* x = ensure_prepared(line);
    if (!x || line->count == 0) return;
    EvalScope scope;
    EvalContext& c = scope.c;
    c.frame = frame;
    c.line.set(line);
    c.tokens = line->elements;
    c.extras = x;
    c.ntok = line->count;
    c.epoch = line_epoch();
    c.line_base = frame->count;
    // An unlabelled built-in token is a keyword, and "for" is the one keyword For's handler has.
    c.for_line = x[0].kind == TK_BUILTIN && is_keyword_for(x[0].fn) && is_null(&line->elements[0].label);
    if (c.for_line) g_bounds = LoopBounds{};
    walk(c, c.ntok - 1, false, c.line_base);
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
    return c && c->frame && c->frame->count > c->keyword_lo;
}

bool keyword_take_value(Value* out) {
    out->clear();
    EvalContext* c = g_eval;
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
