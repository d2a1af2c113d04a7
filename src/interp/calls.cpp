// Calling methods and built-ins.
#include "interp/calls.h"

#include <sys/resource.h>

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "base/errors.h"
#include "interp/compiled_method.h"
#include "interp/evaluator.h"
#include "interp/line_ref.h"
#include "interp/operators.h"
#include "interp/prepared_line.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "interp/statements.h"
#include "object/tokenizer.h"
#include "base/value_copy.h"
#include "object/dropped_objects.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp {

namespace {

uintptr_t g_stack_base = 0;
size_t g_stack_room = 0;

uintptr_t stack_here() {
    volatile char marker = 0;
    return reinterpret_cast<uintptr_t>(&marker);
}

// Half of the stack the process may grow to, at most 256 MB.
size_t stack_room() {
    rlimit rl{};
    size_t limit = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 0)
        limit = static_cast<size_t>(rl.rlim_cur);
    else if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur == RLIM_INFINITY)
        limit = 256u << 20;
    if (limit > (256u << 20)) limit = 256u << 20;
    return limit / 2;
}

// The frame below the new frame f (its "from"), when the reference `top` names a variable of
// that frame and finding it cannot load anything: the answer variable_frame gives, found once
// per call instead of once per argument. None means "take the general path".
struct CallerFrame {
    Image* frame = nullptr;
    bool known = false;

    // The frame that was running when f was pushed, while f's "from" names it by its memory
    // link (frame_caller_known).
    void seed(Image* f, Image* pushed_from) {
        if (f != current_frame()) return;
        frame = frame_caller_known(f, pushed_from);
        known = frame != nullptr;
    }

    Image* get(Image* f) {
        if (known) return frame;
        known = true;
        frame = nullptr;
        // Only while f is the running frame, and its "from" is a memory link (resolving that
        // reads nothing, so finding it once is the same as finding it each time).
        if (f != current_frame() || f->count < 2 || !f->elements || !f->elements[1].value.memlink()) return nullptr;
        frame = frame_caller(f);
        return frame;
    }
};

// The value of a parameter passed by value: what deref_value gives. A variable of the calling
// frame that holds a value standing for itself is copied from its slot directly; everything
// else goes through deref_value (which may load or raise, so the caller frame is looked up
// again afterwards).
void parameter_value(const Value& top, Image* f, CallerFrame& below, Value* v) {
    if (top.type() == T_VARREF) {
        // (The new frame is at the stack level; the caller's is the one below it.)
        if (const Value* slot = frame_slot_named(top, below.get(f), run().stack_level - 1)) {
            uint8_t t = slot->type();
            bool element_ref = (t == T_STRUCT || t == T_ARRAY || t == T_TEXT) && slot->len() > 32 && slot->datum() != 0;
            if (t != T_VARREF && t != T_STORED && !element_ref) {
                fast_copy(v, slot);
                return;
            }
        }
    }
    deref_value(&top, v);
    below.known = false;
}

// Binds the parameters written in the header to the caller's values.
// `pushed_from` is the frame that was running when f was pushed.
void bind_parameters(Image* header, Image* f, CallSite& s, Image* pushed_from) {
    TokenExtra* roles = ensure_header_tokens(header);
    if (!roles) return;
    bool by_reference = false;
    bool block_given = false;
    Image* caller = s.frame;
    CallerFrame below;
    below.seed(f, pushed_from);
    // Read once: binding changes neither the header's tokens nor the call site's bounds (the
    // compiler cannot tell, as values are written to the frames in between).
    const int ntok = header->count;
    const Element* tokens = header->elements;
    const int line_base = s.line_base, mark = s.mark;
    for (int k = 0; k < ntok; ++k) {
        uint8_t role = roles[k].op;
        if (role == HR_SKIP) continue;
        if (role == HR_BY_REFERENCE) {
            by_reference = true;
            continue;
        }
        const Element& t = tokens[k];
        Value v{};
        if (caller && caller->count > line_base && mark >= 0 && caller->count > mark) {
            Value top;
            fast_copy(&top, &caller->elements[caller->count - 1].value);
            --caller->count;
            if (by_reference) copy_value(&v, &top);
            else parameter_value(top, f, below, &v);
        } else if (!caller || caller->count <= line_base) {
            if (!block_given)
                if (const Value* pending = site_pending(s)) copy_value(&v, pending);
            block_given = true;
        } else {
            // The values left on the line lie outside the call's parentheses: no such parameter.
            by_reference = false;
            continue;
        }
        push_element(f, &v, &t.value, 0);
        by_reference = false;
    }
}

std::string capitalised(const char* s) {
    std::string r = s ? s : "";
    bool start = true;
    for (char& c : r) {
        if (c == ' ') {
            start = true;
            continue;
        }
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (!start && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        start = false;
    }
    return r;
}

}  // namespace

const Value* site_pending(CallSite& s) {
    if (s.pending_of) {
        s.pending = pending_block(*s.pending_of);
        s.pending_of = nullptr;
    }
    return s.pending;
}

void note_stack_base() {
    g_stack_base = stack_here();
    if (!g_stack_room) g_stack_room = stack_room();
}

bool call_depth_ok() {
    if (!g_stack_base) note_stack_base();
    uintptr_t here = stack_here();
    size_t used = here < g_stack_base ? g_stack_base - here : here - g_stack_base;
    return used < g_stack_room;
}

void report_missing_method(const char* cls, const char* method) {
    std::string name = capitalised(cls) + ":" + capitalised(method);
    raise_error(745, name.c_str());
}

void poly_class(const Value* first, char* cls, size_t size) {
    bounded_copy(cls, "kelp", size);
    if (!first) return;
    Value v{};
    deref_value(first, &v);
    Image* s = v.type() == T_STRUCT ? object_of(&v) : nullptr;
    const char* name = s ? class_name_of(s) : nullptr;
    if (name && *name) bounded_copy(cls, name, size);
}

void null_arguments_cleared(Value** args, int argc) {
    // A variable (or member) that holds null is passed as the null Value: built-ins test their
    // arguments for null ("a null text starts a new text") and must not see the reference.
    for (int k = 0; k < argc; ++k) {
        Value* a = args[k];
        if (!a) continue;
        if (a->type() == T_VARREF) {
            const Value* v = follow_variables(a);
            if (!v || is_null(v)) a->clear();
        } else if (a->is_object_type() && a->len() > 32) {
            const Value* v = follow_element_references(a, FOLLOW_ARRAYS);
            if (!v || is_null(v)) a->clear();
        }
    }
}

namespace {
// The call of a built-in with its arguments taken (invoke_builtin), written out in call_builtin.
[[gnu::always_inline]] inline void invoke(BuiltinFn fn, Value** args, int argc, Value* result) {
    result->clear();
    null_arguments_cleared(args, argc);
    if (!is_keyword_new(fn)) run().job().at_method_top = 0;
    // The arguments live in C++ only while the built-in runs program code: what they name is
    // not collected meanwhile (the loop keywords hold nothing once their block runs).
    std::optional<HoldingObjects> hold;
    if (!keyword_holds_nothing(fn)) hold.emplace();
    Value* r = nullptr;
    try {
        r = fn(args);
    } catch (const std::bad_alloc&) {
        raise_error(10320);
        r = nullptr;
    } catch (...) {
        r = nullptr;
    }
    if (r) deref_value(r, result);
}
}  // namespace

void call_builtin(BuiltinFn fn, int argc, CallSite& s, Value* result) {
    result->clear();
    if (!fn) return;
    if (argc > kMaxBuiltinArgs) {
        raise_error(743);
        return;
    }
    Value values[kMaxBuiltinArgs];
    Value* args[kMaxBuiltinArgs] = {};
    Image* f = s.frame;
    for (int k = 0; k < argc; ++k) {
        bool last = k == argc - 1;
        const Value* pending = last && (!f || f->count <= s.line_base) ? site_pending(s) : nullptr;
        if (pending) {
            copy_value(&values[k], pending);
            args[k] = &values[k];
        } else if (f && s.mark >= 0 && f->count > s.mark && f->count > s.line_base) {
            fast_copy(&values[k], &f->elements[f->count - 1].value);
            --f->count;
            args[k] = &values[k];
        }
    }
    invoke(fn, args, argc, result);
}

void invoke_builtin(BuiltinFn fn, Value** args, int argc, Value* result) { invoke(fn, args, argc, result); }

void call_keyword(BuiltinFn fn, Value* result) {
    // No arguments: the keyword reads its value through keyword_take_value.
    static Value* const none[kMaxBuiltinArgs] = {};
    result->clear();
    if (fn) invoke(fn, const_cast<Value**>(none), 0, result);
}

void call_interpreted(const Value* text, CallSite& s, Value* result) {
    result->clear();
    if (run().exit_requested()) return;
    Image* header = line_image(text);
    if (!header) return;
    call_interpreted_header(header, s, result);
}

void call_interpreted_header(Image* header, CallSite& s, Value* result) {
    result->clear();
    RunState& rs = run();
    if (rs.exit_requested() || !header) return;
    if (!call_depth_ok()) {
        report_error(10320, error_message(10320), "(the method calls nest too deeply)");
        return;
    }
    if (run_compiled_method(header, s, result)) return;
    LineRef text;
    text.set(header);
    Image* caller = s.frame;
    bool sees_caller = caller && (caller->iflags & kFrameSeesCaller);
    Image* pushed_from = current_frame();
    Image* f = push_frame(&header->head);
    if (!f) return;
    bind_parameters(header, f, s, pushed_from);
    set_frame_base(f, f->count);
    if (sees_caller) f->iflags |= kFrameSeesCaller;
    {
        FrameRunScope scope(f);
        run_method_body(text.get());
    }
    // The calling frame outlives the call (the caller's line goes on with it).
    if (current_frame() == f) pop_frame(false, pushed_from);
    fast_copy(result, &rs.job().trace_result);
    rs.job().trace_result.clear();
}

void call_named(const char* cls, const char* method, CallSite& s, Value* result) {
    result->clear();
    MethodTarget t = find_method(cls, method);
    if (t.kind == MethodKind::Interpreted) call_interpreted(&t.text, s, result);
    else if (t.kind == MethodKind::Builtin) call_builtin(t.fn, t.argc, s, result);
    else report_missing_method(cls && *cls ? cls : "kelp", method);
}

void call_target(const MethodTarget& t, Value* const* args, int nargs, Value* result) {
    result->clear();
    Image* f = current_frame();
    if (!f || t.kind == MethodKind::None) return;
    int base = f->count;
    for (int k = nargs - 1; k >= 0; --k) push_element(f, args ? args[k] : nullptr, nullptr, 0);
    CallSite s;
    s.frame = f;
    s.line_base = base;
    s.mark = base;
    if (t.kind == MethodKind::Interpreted) call_interpreted(&t.text, s, result);
    else call_builtin(t.fn, t.argc, s, result);
    if (f->count > base) f->count = static_cast<uint16_t>(base);
}

bool run_start_method(const char* cls, const char* const* words, int n) {
    Image* f = current_frame();
    if (!f || !cls) return false;
    int base = f->count;
    // Pushed last word first, so that the first word becomes the first parameter.
    for (int k = n - 1; k >= 0; --k) {
        Value v{};
        stoklong_plain(words[k], &v);
        push_element(f, &v, nullptr, 0);
    }
    CallSite s;
    s.frame = f;
    s.line_base = base;
    s.mark = base;
    Value result{};
    Value text{};
    BuiltinFn fn = nullptr;
    uint16_t argc = 0;
    bool found = true;
    if (find_in_class_files(cls, "start", &text)) call_interpreted(&text, s, &result);
    else if (find_builtin(cls, "start", &fn, &argc)) call_builtin(fn, argc, s, &result);
    else found = false;
    if (f->count > base) f->count = static_cast<uint16_t>(base);
    return found;
}

}  // namespace kelp
