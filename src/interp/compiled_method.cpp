// Running methods from their compiled form (see compiled_method.h and compiled_form.h).
#include "interp/compiled_method.h"

#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/memory_check.h"
#include "base/run_state.h"
#include "base/ui_port.h"
#include "base/value_copy.h"
#include "host/attention.h"
#include "interp/compiled_form.h"
#include "interp/error_display.h"
#include "interp/evaluator.h"
#include "interp/host_events.h"
#include "interp/line_ref.h"
#include "interp/method_lookup.h"
#include "interp/operators.h"
#include "interp/stack.h"
#include "interp/startup.h"
#include "interp/statements.h"
#include "interp/text_eval.h"
#include "interp/tracing.h"
#include "lib/string_lib.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "store/record_file.h"

namespace kelp {

namespace {

bool g_compiled_on = true;
uint64_t g_compiled = 0;
uint64_t g_walked = 0;
uint64_t g_gone_on = 0;

// The forms by method header; a slot stays while the program runs (call sites keep it).
std::unordered_map<uint64_t, FormSlot> g_slots;
// Forms dropped while an activation still runs them.
std::vector<std::unique_ptr<CompiledForm>> g_retired;

bool may_wait_unseen(const CompiledForm& m);

uint64_t header_key(const Value& h) {
    return (static_cast<uint64_t>(h.file()) << 48) ^ (static_cast<uint64_t>(h.elem()) << 32) ^ h.datum() ^
           (h.memlink() ? uint64_t{1} << 63 : 0);
}

// Whether the form's text was not written since it was compiled.
inline bool form_current(CompiledForm& m) {
    uint32_t writes = text_writes();
    if (m.writes_seen == writes) return true;
    if (text_writes_of(m.key) != m.writes_of_text) return false;
    m.writes_seen = writes;
    return true;
}

void retire(std::unique_ptr<CompiledForm>& form) {
    form->dropped = true;
    if (form->running > 0) g_retired.push_back(std::move(form));
    form.reset();
}

void free_retired(CompiledForm* m) {
    for (size_t k = 0; k < g_retired.size(); ++k)
        if (g_retired[k].get() == m) {
            g_retired[k] = std::move(g_retired.back());
            g_retired.pop_back();
            return;
        }
}

// The slot of the method whose header is `header`, its form compiled when it has none or its
// text was written since.
FormSlot& slot_for(Image* header) {
    Value head;
    fast_copy(&head, &header->head);
    FormSlot& s = g_slots[header_key(head)];
    if (s.form && !form_current(*s.form)) retire(s.form);
    if (!s.form) {
        uint64_t key = text_key(header);
        uint32_t writes = text_writes_of(key);
        std::unique_ptr<CompiledForm> form = compile_method(header);
        form->key = key;
        form->writes_of_text = writes;
        form->writes_seen = text_writes();
        ++g_compiled;
        if (form->walk) ++g_walked;
        form->unseen_frame = may_wait_unseen(*form);
        s.form = std::move(form);
        fast_copy(&s.header, &head);
    }
    return s;
}

// ---- the activation ----------------------------------------------------------------------------

struct SwitchState {
    Value selector{};
    Value value{};
    bool has = false;
};

struct LoopRun {
    ForLoop loop;
    uint16_t base = 0;      // the For line's base
    uint16_t written = 0;   // its items on the frame during the loop
};

struct Activation {
    CompiledForm* m = nullptr;
    Image* f = nullptr;
    Value* temps = nullptr;
    const Value* constants = nullptr;
    LoopRun* loops = nullptr;
    SwitchState* switches = nullptr;
    CompiledLine* entry = nullptr;
    LocalFrame* local = nullptr;      // the frame while nothing could see it (f is its image)
    Job* job = nullptr;               // the job that runs it (a job switched to is switched back)
    int line_base = 0;                // the frame's count when the line started
    uint16_t expected_base = 0;       // the frame's base as the form lays it out
    uint32_t layout_epoch = 0;
    uint32_t writes_seen = 0;
    bool trusted = true;              // the slots name the variables they were compiled for
    bool leave = false;               // the run goes on line by line at the next line end
};

const Value kNullValue{};

// The frame becomes the structure push_frame makes, before anything could see it: a call, a
// brace group, a loop's memory check (a flush writes the stacks), a lookup through the frames, a
// reference to a variable, the handlers of a line boundary.
[[gnu::noinline]] void frame_seen(Activation& a) {
    if (Image* f = local_frame_seen(*a.local)) a.f = f;
    a.local = nullptr;
}
inline void ensure_seen(Activation& a) {
    if (a.local) [[unlikely]] frame_seen(a);
}

inline bool truthy(const Value& v) { return !is_null(&v) || (v.type() == T_FLOAT && v.as_float() != 0.0); }

// deref_value, in line for a value that stands for itself.
inline void value_of(const Value* in, Value* out) {
    if (in->len() <= 8 && in->type() != T_VARREF && in->type() != T_STORED) fast_copy(out, in);
    else deref_value(in, out);
}

// A slot read after a call of its line that laid the frame out anew: the variable found by its
// name, as the walk finds a name it pushes.
[[gnu::noinline]] const Value* slot_by_name(Activation& a, unsigned slot, Value* ref) {
    const std::string& name = a.m->slot_names[slot - kFirstVariable];
    if (!name.empty() && lookup_variable(name.c_str(), ref))
        if (const Value* v = variable_slot(ref)) return v;
    if (!name_equal(name.c_str(), "start")) raise_error(741, name.c_str(), "?");
    ref->clear();
    return &kNullValue;
}

// The value an operand stands for, to be read (a variable's slot rather than a reference to it:
// every reader follows references).
[[gnu::noinline]] const Value* read_checked(Activation& a, unsigned k) {
    if (a.trusted) return &a.f->elements[k].value;
    Value ref;
    return slot_by_name(a, k, &ref);
}
[[gnu::always_inline]] inline const Value* read(Activation& a, Operand o) {
    unsigned k = operand_index(o);
    unsigned kind = o & kKindMask;
    if (kind == kTemp) return &a.temps[k];
    if (kind == kSlot) return &a.f->elements[k].value;
    if (kind == kConst) return &a.constants[k];
    return read_checked(a, k);
}

// The item itself, as the walk pushed it: a variable is a reference to it.
[[gnu::always_inline]] inline void item(Activation& a, Operand o, Value* out) {
    unsigned k = operand_index(o);
    switch (o & kKindMask) {
    case kConst: fast_copy(out, &a.constants[k]); return;
    case kTemp: fast_copy(out, &a.temps[k]); return;
    case kSlotChecked:
        if (!a.trusted) {
            slot_by_name(a, k, out);
            return;
        }
        [[fallthrough]];
    default: {
        ensure_seen(a);
        RunState& rs = run();
        make_variable_reference(rs.current_job, rs.stack_level, static_cast<int>(k), out);
    }
    }
}

// The label do_call pushes a call's result with: the class name of a structure it holds.
void result_label(const Value& v, Value* label) {
    label->clear();
    if (v.type() == T_STRUCT && is_object(&v)) {
        Image* s = object_of(&v);
        if (s && s->count > 0 && s->elements) copy_value(label, &s->elements[0].label);
    }
}

// Writes the first n items to the frame, as the walk would have them there.
void write_items_of(Activation& a, const std::vector<ItemInfo>& items, size_t n);
inline void write_items(Activation& a, const std::vector<ItemInfo>& items, size_t n) {
    if (n) write_items_of(a, items, n);
}
[[gnu::noinline]] void write_items_of(Activation& a, const std::vector<ItemInfo>& items, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const ItemInfo& it = items[k];
        Value v, label{};
        item(a, it.v, &v);
        if (it.label) {
            const KeptValue& l = a.m->labels[it.label];
            if (l.long_string) stoklong_plain(l.text.c_str(), &label);
            else fast_copy(&label, &l.value);
        } else if (it.call_result) {
            result_label(v, &label);
        }
        push_element(a.f, &v, &label, it.flags, it.column);
    }
}

// After a call: the registers of the first n items take what the frame holds of them (a flush
// may have rewritten the Values there), and the frame is back at the line's start.
inline void read_back(Activation& a, const std::vector<ItemInfo>& items, size_t n) {
    Image* f = a.f;
    for (size_t k = 0; k < n; ++k) {
        const ItemInfo& it = items[k];
        if ((it.v & kKindMask) != kTemp) continue;
        size_t at = static_cast<size_t>(a.line_base) + k;
        if (at < f->count) fast_copy(&a.temps[operand_index(it.v)], &f->elements[at].value);
    }
    if (f->count > a.line_base) f->count = static_cast<uint16_t>(a.line_base);
}

// Whether the frame still holds the variables where the form expects them.
bool layout_holds(Activation& a) {
    Image* f = a.f;
    if (frame_base(f) != a.expected_base || f->count < a.expected_base) return false;
    for (int k = kFirstVariable; k < a.expected_base; ++k) {
        const std::string& name = a.m->slot_names[static_cast<size_t>(k - kFirstVariable)];
        if (!name.empty() && !label_names(f->elements[k].label, name.c_str())) return false;
    }
    return true;
}

// After what can write texts or lay frames out (a call, a brace group, the line boundary's
// handlers): a write to the method's text, or a frame laid out anew that moved its variables,
// ends the compiled run at the next line end.
[[gnu::noinline]] void changes_seen(Activation& a) {
    if (text_writes() != a.writes_seen) {
        a.writes_seen = text_writes();
        if (!form_current(*a.m)) a.leave = true;
    }
    if (g_frame_layout_epoch != a.layout_epoch) {
        a.layout_epoch = g_frame_layout_epoch;
        if (a.trusted && !layout_holds(a)) {
            a.trusted = false;
            a.leave = true;
        }
    }
}
inline void look_for_changes(Activation& a) {
    if (text_writes() != a.writes_seen || g_frame_layout_epoch != a.layout_epoch) [[unlikely]]
        changes_seen(a);
}

// ---- calls -----------------------------------------------------------------------------------

// The built-ins that read nothing but their arguments' values and give a number or one of them:
// they look at no frame, run no program code and check no memory, so the frame of the method
// that calls them can stay unseen (their arguments are then given as values, which they read
// as the references the walk gives them).
bool frame_free_builtin(BuiltinFn fn) {
    static const std::vector<BuiltinFn> kFree = [] {
        static const char* const names[][2] = {{"num", "abs"}, {"num", "int"}, {"num", "max"}, {"num", "min"},
                                               {"num", "btw"}, {"num", "pow"}, {"num", "sqrt"}, {"num", "log"},
                                               {"num", "exp"}, {"str", "len"}, {"str", "in"},  {"str", "ind"}};
        std::vector<BuiltinFn> fns;
        for (const auto& n : names) {
            BuiltinFn fn = nullptr;
            if (find_builtin(n[0], n[1], &fn, nullptr) && fn) fns.push_back(fn);
        }
        return fns;
    }();
    for (BuiltinFn f : kFree)
        if (f == fn) return true;
    return false;
}

// call_builtin_of for a frame-free built-in while the frame is unseen: the arguments taken as
// values, the items left where they are (nothing can see them).
void call_frame_free(Activation& a, const CallInfo& c, Value* result) {
    result->clear();
    int argc = c.argc;
    if (argc > kMaxBuiltinArgs) {
        raise_error(743);
        return;
    }
    Value values[kMaxBuiltinArgs];
    Value* args[kMaxBuiltinArgs] = {};
    const Value& pending = a.m->lines[c.line].pending;
    int count = static_cast<int>(c.items.size());
    const int mark = c.mark;
    for (int k = 0; k < argc; ++k) {
        bool last = k == argc - 1;
        if (last && count <= 0 && !is_null(&pending)) {
            copy_value(&values[k], &pending);
            args[k] = &values[k];
        } else if (mark >= 0 && count > mark && count > 0) {
            Operand o = c.items[static_cast<size_t>(count - 1)].v;
            if ((o & kKindMask) == kSlot || (o & kKindMask) == kSlotChecked) fast_copy(&values[k], read(a, o));
            else item(a, o, &values[k]);
            --count;
            args[k] = &values[k];
        }
    }
    invoke_builtin(c.fn, args, argc, result);
}

// call_builtin's arguments taken from the items; returns how many it takes (from the top).
int take_arguments(Activation& a, const CallInfo& c, int argc, Value* values, Value** args) {
    const Value& pending = a.m->lines[c.line].pending;
    int count = static_cast<int>(c.items.size());
    const int n = count, mark = c.mark;
    for (int k = 0; k < argc; ++k) {
        bool last = k == argc - 1;
        if (last && count <= 0 && !is_null(&pending)) {
            copy_value(&values[k], &pending);
            args[k] = &values[k];
        } else if (mark >= 0 && count > mark && count > 0) {
            item(a, c.items[static_cast<size_t>(count - 1)].v, &values[k]);
            --count;
            args[k] = &values[k];
        }
    }
    return n - count;
}

// A built-in: its arguments, the items left written to the frame, the call. Returns how many
// items were written.
size_t call_builtin_of(Activation& a, const CallInfo& c, BuiltinFn fn, int argc, Value* result) {
    result->clear();
    if (!fn) return 0;
    if (argc > kMaxBuiltinArgs) {
        raise_error(743);
        return 0;
    }
    Value values[kMaxBuiltinArgs];
    Value* args[kMaxBuiltinArgs] = {};
    size_t left = c.items.size() - static_cast<size_t>(take_arguments(a, c, argc, values, args));
    write_items(a, c.items, left);
    invoke_builtin(fn, args, argc, result);
    return left;
}

Image* run_body(CompiledForm& m, Image* f, LocalFrame* local, const Value& header);
void push_parameters(const CompiledForm& m, Image* f, const Value* values, const uint16_t* names, int bound);
void end_of_call(Image* ended, Image* f, LocalFrame& local, Image* pushed_from);
// A call's frame, made and with its parameters' values at hand, filled and run: the parameters
// bound, the body run, the frame ended and the method's result taken from the job.
[[gnu::always_inline]] inline void run_call_frame(CompiledForm& m, Image* f, LocalFrame& local, bool unseen,
                                                  bool sees_caller, const Value* values, const uint16_t* names,
                                                  int bound, const Value& header, Image* pushed_from, Value* result);

// The value of a parameter passed by value (bind_parameters' parameter_value): a variable of
// the calling frame that holds a value standing for itself is copied from its slot.
inline void argument_value(Activation& a, Operand o, Value* out) {
    unsigned kind = o & kKindMask;
    if (kind == kSlot || (kind == kSlotChecked && a.trusted)) {
        const Value* slot = &a.f->elements[operand_index(o)].value;
        uint8_t t = slot->type();
        bool element_ref = (t == T_STRUCT || t == T_ARRAY || t == T_TEXT) && slot->len() > 32 && slot->datum() != 0;
        if (t != T_VARREF && t != T_STORED && !element_ref) {
            fast_copy(out, slot);
            return;
        }
    }
    Value it;
    item(a, o, &it);
    deref_value(&it, out);
}

constexpr int kLocalParams = 8;

// The call of a method whose frame may wait unseen: its parameters bound straight from the items
// into the local frame (as bind_parameters binds them), the level raised after (a reference is
// followed by the level of its frame).
size_t call_unseen(Activation& a, const CallInfo& c, FormSlot& slot, CompiledForm& m, Value* result) {
    RunState& rs = run();
    LocalFrame local;
    init_local_frame(local, &slot.header);
    Image* f = &local.image;
    Element* el = local.elements;
    const Value& pending = a.m->lines[c.line].pending;
    int count = static_cast<int>(c.items.size());
    const int mark = c.mark, np = static_cast<int>(m.params.size());
    int n = f->count;
    bool block_given = false;
    for (int k = 0; k < np; ++k) {
        Element& e = el[n];
        if (count > 0 && mark >= 0 && count > mark) {
            argument_value(a, c.items[static_cast<size_t>(count - 1)].v, &e.value);
            --count;
        } else if (count <= 0) {
            e.value.clear();
            if (!block_given && !is_null(&pending)) copy_value(&e.value, &pending);
            block_given = true;
        } else {
            // The values left on the line lie outside the call's parentheses: no such parameter.
            continue;
        }
        const KeptValue& p = m.params[static_cast<size_t>(k)];
        if (p.long_string) stoklong_plain(p.text.c_str(), &e.label);
        else fast_copy(&e.label, &p.value);
        e.column = 0;
        e.flags = 0;
        ++n;
    }
    f->count = static_cast<uint16_t>(n);
    set_frame_base(f, static_cast<uint16_t>(n));
    size_t left = static_cast<size_t>(count);
    write_items(a, c.items, left);
    if (a.f->iflags & kFrameSeesCaller) f->iflags |= kFrameSeesCaller;
    Image* pushed_from = current_frame();
    enter_local_frame();
    Image* ended = run_body(m, f, &local, slot.header);
    end_of_call(ended, f, local, pushed_from);
    fast_copy(result, &rs.job().trace_result);
    rs.job().trace_result.clear();
    return left;
}

// A call of a compiled method, its parameters bound straight from the items (as
// bind_parameters binds them from the frame). Returns how many items were written.
size_t call_compiled(Activation& a, const CallInfo& c, FormSlot& slot, Value* result) {
    RunState& rs = run();
    result->clear();
    if (rs.exit_requested()) return 0;
    if (!call_depth_ok()) {
        report_error(10320, error_message(10320), "(the method calls nest too deeply)");
        return 0;
    }
    CompiledForm& m = *slot.form;
    if (m.unseen_frame) return call_unseen(a, c, slot, m, result);
    const int np = static_cast<int>(m.params.size());
    Value local_values[kLocalParams];
    uint16_t local_names[kLocalParams];
    std::unique_ptr<Value[]> more_values;
    std::unique_ptr<uint16_t[]> more_names;
    Value* values = local_values;
    uint16_t* names = local_names;
    if (np > kLocalParams) {
        more_values.reset(new Value[static_cast<size_t>(np)]);
        more_names.reset(new uint16_t[static_cast<size_t>(np)]);
        values = more_values.get();
        names = more_names.get();
    }
    const Value& pending = a.m->lines[c.line].pending;
    int count = static_cast<int>(c.items.size());
    const int mark = c.mark;
    int bound = 0;
    bool block_given = false;
    for (int k = 0; k < np; ++k) {
        Value& v = values[bound];
        if (count > 0 && mark >= 0 && count > mark) {
            Operand o = c.items[static_cast<size_t>(count - 1)].v;
            --count;
            if (m.by_reference[static_cast<size_t>(k)]) item(a, o, &v);
            else argument_value(a, o, &v);
        } else if (count <= 0) {
            v.clear();
            if (!block_given && !is_null(&pending)) copy_value(&v, &pending);
            block_given = true;
        } else {
            // The values left on the line lie outside the call's parentheses: no such parameter.
            continue;
        }
        names[bound++] = static_cast<uint16_t>(k);
    }
    size_t left = static_cast<size_t>(count);
    write_items(a, c.items, left);
    bool sees_caller = a.f->iflags & kFrameSeesCaller;
    Image* pushed_from = current_frame();
    Value header;
    fast_copy(&header, &slot.header);
    LocalFrame local;
    bool unseen = m.unseen_frame;
    Image* f = nullptr;
    if (unseen) {
        begin_local_frame(local, &header);
        f = &local.image;
    } else {
        f = push_frame(&header);
        if (!f) return left;
    }
    run_call_frame(m, f, local, unseen, sees_caller, values, names, bound, header, pushed_from, result);
    return left;
}

// A method call: its inline cache, else the lookup as the walk makes it; the method run
// compiled, or walked from the frame when it has no form.
size_t call_method_of(Activation& a, CallInfo& c, Value* result) {
    result->clear();
    char poly[128];
    const char* cls = c.cls.c_str();
    if (c.kind == CALL_POLY) {
        Value first{};
        bool has = c.mark >= 0 && static_cast<int>(c.items.size()) > c.mark;
        if (has) item(a, c.items.back().v, &first);
        poly_class(has ? &first : nullptr, poly, sizeof poly);
        cls = poly;
    }
    bool cache_hit = c.cached && c.gen == method_lookup_generation() &&
                     (c.kind != CALL_POLY || name_equal(c.cached_class.c_str(), cls));
    if (cache_hit && c.slot && c.slot->form && !c.slot->form->walk && g_compiled_on && form_current(*c.slot->form))
        return call_compiled(a, c, *c.slot, result);
    if (!cache_hit) {
        c.cached = false;
        c.slot = nullptr;
        MethodTarget t = find_method(cls, c.method.c_str());
        if (t.kind == MethodKind::Builtin) return call_builtin_of(a, c, t.fn, t.argc, result);
        if (t.kind != MethodKind::Interpreted) {
            report_missing_method(cls, c.method.c_str());
            return 0;
        }
        copy_value(&c.text, &t.text);
        c.gen = method_lookup_generation();
        c.cached_class = cls;
        c.cached = true;
        if (run().exit_requested()) return 0;
    }
    // The method's header: one from the inline cache must still start with a name (10744).
    Image* header = line_image(&c.text);
    char hc[80];
    if (!header || (cache_hit && !header_names(header->text, hc, sizeof hc))) {
        if (cache_hit) raise_error(10744);
        return 0;
    }
    c.slot = nullptr;
    if (g_compiled_on) {
        FormSlot& slot = slot_for(header);
        if (!slot.form->walk) {
            c.slot = &slot;
            return call_compiled(a, c, slot, result);
        }
    }
    // Walked: the items are on the frame as the walk has them, and the binding takes its
    // arguments from there.
    write_items(a, c.items, c.items.size());
    CallSite site;
    site.frame = a.f;
    site.line_base = a.line_base;
    site.mark = c.mark >= 0 ? a.line_base + c.mark : -1;
    const Value& pending = a.m->lines[c.line].pending;
    site.pending = is_null(&pending) ? nullptr : &pending;
    call_interpreted_header(header, site, result);
    size_t written = c.items.size();
    if (c.mark >= 0 && written > static_cast<size_t>(c.mark)) written = static_cast<size_t>(c.mark);
    return written;
}

// ---- line boundaries -----------------------------------------------------------------------------

enum class LineStart : uint8_t { Run, Skip, Left };

void go_on(Activation& a, GoOn from, uint16_t context);

// What the line boundary does when the attention word is not clear (execute_nested_line's
// start): the line budget, the host events, the pending error and the trace hook (not for a
// New line), a signal. Skip when the line's tokens are skipped; Left when the run went on line
// by line from here.
[[gnu::noinline]] LineStart line_start_attention(Activation& a, const LineInfo& l) {
    RunState& rs = run();
    ensure_seen(a);
    uint32_t bits = host::attention();
    if ((bits & host::ATTN_BUDGET) && !spend_line_budget()) return LineStart::Skip;
    // As between walked lines (statements.cpp): a signal that ends the run, locks kept between
    // operations that another interpreter wants, host events waiting.
    if (bits & host::ATTN_SIGNAL) end_run_for_signal();
    if ((bits & host::ATTN_LOCKS) && !release_kept_locks(false)) host::clear_attention(host::ATTN_LOCKS);
    if (bits & host::ATTN_EVENTS) run_waiting_host_events();
    Image* traced = nullptr;
    bool moved = false;
    if (!l.new_line && ((rs.flags & RF_ERROR_PENDING) || trace_hooks().trace_line)) {
        if (rs.flags & RF_ERROR_PENDING) show_pending_error();
        if (trace_hooks().trace_line && !rs.stop)
            if (Image* line = line_image(&l.value)) {
                traced = trace_before_line(line);
                moved = traced != line;
            }
    }
    // The handlers may have written the method's text, or moved the frame to another line (the
    // debugger's Rewind): the run goes on line by line from the frame's line, which the walk
    // runs without stopping there again.
    look_for_changes(a);
    if (a.leave || moved) {
        if (traced) trace_stop_had(traced);
        go_on(a, GoOn::RunLine, l.context);
        return LineStart::Left;
    }
    return rs.stop ? LineStart::Skip : LineStart::Run;
}

// The line is prepared as the walk prepares a line it runs (what its preparation looks up is
// looked up now), and the calls it makes take what they are from it.
[[gnu::noinline]] void prepare_at_run(LineInfo& l, CompiledForm& m) {
    Image* im = line_image(&l.value);
    TokenExtra* x = im ? ensure_prepared(im) : nullptr;
    l.prepared_epoch = line_epoch();
    if (!x || im->count != l.tokens) return;
    for (uint16_t k : l.calls) {
        CallInfo& c = m.calls[k];
        if (c.resolved) continue;
        c.resolved = true;
        const TokenExtra& t = x[c.token];
        if (t.kind == TK_BUILTIN) {
            c.kind = CALL_BUILTIN;
            c.fn = t.fn;
            c.argc = t.argc;
            c.frame_free = frame_free_builtin(t.fn);
        } else if (t.kind == TK_METHOD && !is_null(&t.method_text)) {
            // The method its preparation found, remembered as the walk's token remembers it.
            copy_value(&c.text, &t.method_text);
            c.gen = t.method_gen;
            const char* cls = text_of(&t.method_class);
            c.cached_class = cls ? cls : "";
            c.cached = true;
        }
    }
}

// The start of line `index` (C_LINE): false when its tokens are skipped (the step is then the
// line's end), and the run left when `left`.
inline bool start_line(Activation& a, uint16_t index, bool* left) {
    LineInfo& l = a.m->lines[index];
    // (set_frame_line)
    fast_copy(&a.f->elements[0].value, &l.value);
    a.f->line_field = static_cast<uint16_t>(l.number);
    a.entry->text = l.text.c_str();
    a.entry->number = l.number;
    a.line_base = a.f->count;
    if (host::attention()) [[unlikely]] {
        LineStart s = line_start_attention(a, l);
        if (s == LineStart::Left) {
            *left = true;
            return false;
        }
        if (s != LineStart::Run) return false;
    }
    if (l.prepared_epoch != line_epoch()) [[unlikely]] prepare_at_run(l, *a.m);
    return true;
}

// A line met while the stop flag is set (a loop's memory check set it): its start and its end,
// its tokens skipped, as the walk runs it.
void stopped_line(Activation& a, uint16_t index, bool* left) {
    const LineInfo& l = a.m->lines[index];
    set_frame_line(a.f, &l.value);
    a.entry->text = l.text.c_str();
    a.entry->number = l.number;
    a.line_base = a.f->count;
    if (host::attention() && line_start_attention(a, l) == LineStart::Left) {
        *left = true;
        return;
    }
    if (run().flags & RF_ERROR_PENDING) show_pending_error();
}

// A For pass's start (kw_for's loop): the line budget and the memory check; false when the
// loop ends.
bool for_pass_start(Activation& a, const LoopInfo& loop, bool* left) {
    if ((host::attention() & host::ATTN_BUDGET) && !spend_line_budget()) return false;
    if (memory_check_inline(memory_stats().min_reserve_kb)) {
        // (The pass's first line starts, and finds the run stopping.)
        if (loop.first_line >= 0) stopped_line(a, static_cast<uint16_t>(loop.first_line), left);
        return false;
    }
    return true;
}

// ---- the way out -------------------------------------------------------------------------------

void go_on(Activation& a, GoOn from, uint16_t context) {
    ++g_gone_on;
    ensure_seen(a);
    std::vector<OpenBlock> blocks;
    for (uint16_t cx = context;;) {
        const Context& c = a.m->contexts[cx];
        OpenBlock b;
        b.level = c.level;
        fast_copy(&b.head, &c.head);
        switch (c.kind) {
        case CX_IF: b.kind = OpenBlockKind::If; break;
        case CX_ELSE: b.kind = OpenBlockKind::Else; break;
        case CX_WHILE: b.kind = OpenBlockKind::While; break;
        case CX_CASE: b.kind = OpenBlockKind::Case; break;
        case CX_FOR:
            b.kind = OpenBlockKind::For;
            b.loop = &a.loops[c.loop].loop;
            break;
        default: b.kind = OpenBlockKind::Method; break;
        }
        blocks.push_back(b);
        if (cx == 0) break;
        cx = c.parent;
    }
    // (The walked lines have entries of their own for the error routine.)
    end_compiled_lines();
    a.entry = nullptr;
    go_on_line_by_line(a.f, from, blocks.data(), blocks.size());
}

// ---- the steps -----------------------------------------------------------------------------------

void run_steps(Activation& a) {
    CompiledForm& m = *a.m;
    const Code* const code = m.code.data();
    RunState& rs = run();
    // Threaded: each step goes to the next one's handler (one table of the handlers in
    // CodeOp order).
    static const void* const kHandlers[] = {
        &&op_line,      &&op_end,        &&op_jump,       &&op_result,     &&op_lookup,    &&op_long,
        &&op_binary,    &&op_member,     &&op_subscript,  &&op_unary,      &&op_inc_dec,   &&op_assign,
        &&op_raise,     &&op_call,       &&op_brace,      &&op_case_value, &&op_bounds,    &&op_return,
        &&op_if_false,  &&op_else_skipped, &&op_while_false, &&op_loop_memory, &&op_while_next, &&op_for,
        &&op_for_next,  &&op_for_end,    &&op_new,        &&op_switch,     &&op_case_test, &&op_lone_value,
        &&op_exit,      &&op_mul,        &&op_add,        &&op_sub,        &&op_mod,       &&op_lt,
        &&op_gt,        &&op_le,         &&op_ge,         &&op_eq,         &&op_ne,
    };
    static_assert(sizeof kHandlers / sizeof kHandlers[0] == C_NE + 1, "a handler for every step");
    const Code* sp = code;
#define STEP() goto* kHandlers[sp->op]
#define NEXT()   \
    do {         \
        ++sp;    \
        STEP();  \
    } while (0)
#define GO(target)                 \
    do {                           \
        sp = code + (target);      \
        STEP();                    \
    } while (0)
    STEP();
    op_line: {
            bool left = false;
            if (!start_line(a, sp->a, &left)) {
                if (left) return;
                GO(m.lines[sp->a].end);
            }
            NEXT();
        }
    op_end: {
            if (a.f->count > a.line_base) a.f->count = static_cast<uint16_t>(a.line_base);
            if (rs.flags & RF_ERROR_PENDING) {
                ensure_seen(a);
                show_pending_error();
            }
            if ((sp->sub & kEndLeave) && a.leave) [[unlikely]] {
                if (sp->sub & kEndAgain) go_on(a, GoOn::AfterBlock, sp->b);
                else go_on(a, GoOn::AfterLine, m.lines[sp->a].context);
                return;
            }
            Job& job = *a.job;
            if ((sp->sub & kEndStopOnly) ? rs.stop : (rs.stop | job.break_flag | job.continue_flag)) {
                GO(sp->c);
            }
            NEXT();
        }
    op_jump:
            GO(sp->c);
    op_result:
            value_of(read(a, sp->b), &a.switches[sp->a].value);
            NEXT();
    op_lookup: {
            ensure_seen(a);
            const std::string& name = m.names[sp->a];
            Value* out = &a.temps[sp->dst];
            if (!lookup_variable(name.c_str(), out)) {
                if (!name_equal(name.c_str(), "start")) raise_error(741, name.c_str(), "?");
                out->clear();
            }
            NEXT();
        }
    op_long: {
            const KeptValue& k = m.long_strings[sp->a];
            stoklong_plain(k.text.c_str(), &a.temps[sp->dst]);
            NEXT();
        }
    // Two plain 32-bit integers, the result one too: what plain_integer_operator gives, in line.
#define INTEGER_STEP(label, expression)                                                          \
    label : {                                                                                    \
        const Value* x = read(a, sp->a);                                                         \
        const Value* y = read(a, sp->b);                                                         \
        Value* out = &a.temps[sp->dst];                                                          \
        if (x->type() == T_INT && y->type() == T_INT) {                                          \
            int64_t l = x->as_int(), r = y->as_int();                                            \
            int64_t v = (expression);                                                            \
            if (v >= INT32_MIN && v <= INT32_MAX) {                                              \
                set_plain_integer(out, static_cast<int32_t>(v));                                 \
                NEXT();                                                                          \
            }                                                                                    \
        }                                                                                        \
        OpCode op = static_cast<OpCode>(sp->sub);                                                \
        if (!plain_integer_operator(op, x, y, out)) binary_operator(op, x, y, out);              \
        NEXT();                                                                                  \
    }
    INTEGER_STEP(op_mul, l * r)
    INTEGER_STEP(op_add, l + r)
    INTEGER_STEP(op_sub, l - r)
    INTEGER_STEP(op_mod, r != 0 ? l % r : 0)
    INTEGER_STEP(op_lt, l < r)
    INTEGER_STEP(op_gt, l > r)
    INTEGER_STEP(op_le, l <= r)
    INTEGER_STEP(op_ge, l >= r)
    INTEGER_STEP(op_eq, l == r)
    INTEGER_STEP(op_ne, l != r)
#undef INTEGER_STEP
    op_binary: {
            const Value* x = read(a, sp->a);
            const Value* y = read(a, sp->b);
            OpCode op = static_cast<OpCode>(sp->sub);
            if (!plain_integer_operator(op, x, y, &a.temps[sp->dst])) binary_operator(op, x, y, &a.temps[sp->dst]);
            NEXT();
        }
    op_member:
            member_operator(read(a, sp->a), read(a, sp->b), &a.temps[sp->dst], m.member_sites[sp->c]);
            NEXT();
    op_subscript: {
            Value array, index{};
            item(a, sp->a, &array);
            if (sp->sub) item(a, sp->b, &index);
            subscript_operator(array, index, &a.temps[sp->dst]);
            NEXT();
        }
    op_unary: {
            Value operand;
            item(a, sp->a, &operand);
            unary_operator(static_cast<OpCode>(sp->sub), operand, &a.temps[sp->dst]);
            NEXT();
        }
    op_inc_dec: {
            Value operand, none;
            item(a, sp->a, &operand);
            unary_operator(static_cast<OpCode>(sp->sub), operand, &none);
            NEXT();
        }
    op_assign: {
            Value v;
            value_of(read(a, sp->b), &v);
            if ((sp->a & kKindMask) == kSlot || ((sp->a & kKindMask) == kSlotChecked && a.trusted)) {
                Value* slot = &a.f->elements[operand_index(sp->a)].value;
                if (slot->len() <= 8 && slot->type() != T_VARREF) {
                    // assign_variable of a slot that holds an immediate value (no reference to
                    // follow, nothing dropped).
                    fast_copy(slot, &v);
                    if (ui().mirrors_windows) [[unlikely]] ui().assigned(slot);
                } else {
                    assign_variable(slot, &v);
                }
            } else {
                Value target;
                item(a, sp->a, &target);
                assign_through(&target, &v);
            }
            NEXT();
        }
    op_raise:
            raise_error(sp->a);
            NEXT();
    op_call: {
            CallInfo& c = m.calls[sp->a];
            if (c.check_stop && rs.stop) {
                GO(sp->c);
            }
            Value result{};
            size_t written = 0;
            if (a.local && c.kind == CALL_BUILTIN && c.frame_free) {
                call_frame_free(a, c, &result);
            } else {
                ensure_seen(a);
                written = c.kind == CALL_BUILTIN ? call_builtin_of(a, c, c.fn, c.argc, &result)
                                                 : call_method_of(a, c, &result);
            }
            read_back(a, c.items, c.mark >= 0 && written > static_cast<size_t>(c.mark) ? static_cast<size_t>(c.mark) : written);
            // (A structure is found as the walk finds it to push it with its class name.)
            if (result.type() == T_STRUCT && is_object(&result)) (void)object_of(&result);
            fast_copy(&a.temps[sp->dst], &result);
            look_for_changes(a);
            if (rs.stop) {
                GO(sp->c);
            }
            NEXT();
        }
    op_brace: {
            const BraceInfo& b = m.braces[sp->a];
            if (b.check_stop && rs.stop) {
                GO(sp->c);
            }
            ensure_seen(a);
            write_items(a, b.items, b.items.size());
            Value r{};
            eval_string_as_line(b.text.c_str(), &r);
            read_back(a, b.items, b.items.size());
            fast_copy(&a.temps[sp->dst], &r);
            look_for_changes(a);
            if (rs.stop) {
                GO(sp->c);
            }
            NEXT();
        }
    op_case_value: {
            Value v{};
            value_of(read(a, sp->a), &v);
            rs.job().at_method_top = 0;
            Value* out = &a.temps[sp->dst];
            out->clear();
            if (Value* r = lower_case_value(&v)) {
                Value lower;
                copy_value(&lower, r);
                value_of(&lower, out);
            }
            NEXT();
        }
    op_bounds: {
            if (sp->sub == 2) {
                loop_bounds() = LoopBounds{};
                NEXT();
            }
            Value v{};
            value_of(read(a, sp->a), &v);
            rs.job().at_method_top = 0;
            if (sp->sub) loop_bounds().step = int_of(&v);
            else loop_bounds().limit = int_of(&v);
            NEXT();
        }
    op_return: {
            Value v{};
            value_of(read(a, sp->a), &v);
            Job& job = rs.job();
            job.at_method_top = 0;
            // The job's return value keeps the result alive while the frame goes.
            fast_copy(&job.trace_result, &v);
            rs.stop = 1;
            NEXT();
        }
    op_if_false: {
            Value v;
            value_of(read(a, sp->a), &v);
            rs.job().at_method_top = 0;
            if (!truthy(v)) {
                GO(sp->c);
            }
            NEXT();
        }
    op_else_skipped:
            // (Only a run that goes on line by line looks at the frame's line here.)
            if (a.leave) {
                Image* cur = line_image(frame_line(a.f));
                Image* next = cur ? next_meaningful_line(cur) : nullptr;
                while (next && next->indentation > sp->b) next = next_meaningful_line(next);
                if (next && next->indentation == sp->b && line_starts_with_word(text_line_of(next), "else"))
                    set_frame_line(a.f, &last_line_of_block(next)->head);
            }
            NEXT();
    op_while_false: {
            Value v;
            value_of(read(a, sp->a), &v);
            Job& job = rs.job();
            job.at_method_top = 0;
            if (!truthy(v)) {
                job.break_flag = job.continue_flag = 0;
                GO(sp->c);
            }
            NEXT();
        }
    op_loop_memory:
            ensure_seen(a);
            if (memory_check_inline(memory_stats().min_reserve_kb)) {
                if (sp->b) {
                    bool left = false;
                    stopped_line(a, sp->a, &left);
                    if (left) return;
                }
                GO(sp->c);
            }
            NEXT();
    op_while_next: {
            Job& job = rs.job();
            if (rs.stop) {
                GO(sp->c);
            }
            if (job.break_flag) {
                job.break_flag = job.continue_flag = 0;
                GO(sp->c);
            }
            job.continue_flag = 0;
            NEXT();
        }
    op_for: {
            ensure_seen(a);
            LoopRun& r = a.loops[sp->a];
            const LoopInfo& loop = m.loops[sp->a];
            const CallInfo& c = m.calls[loop.call];
            Value values[kMaxBuiltinArgs];
            Value* args[kMaxBuiltinArgs] = {};
            int argc = c.argc > kMaxBuiltinArgs ? kMaxBuiltinArgs : c.argc;
            size_t left_items = c.items.size() - static_cast<size_t>(take_arguments(a, c, argc, values, args));
            write_items(a, c.items, left_items);
            r.base = static_cast<uint16_t>(a.line_base);
            r.written = static_cast<uint16_t>(left_items);
            null_arguments_cleared(args, argc);
            rs.job().at_method_top = 0;
            bool left = false;
            if (!for_loop_begin(args, loop.mentions_step, &r.loop) || !for_loop_goes_on(r.loop) ||
                !for_pass_start(a, loop, &left)) {
                if (left) return;
                GO(sp->c);
            }
            NEXT();
        }
    op_for_next: {
            const LoopInfo& loop = m.loops[sp->a];
            LoopRun& r = a.loops[sp->a];
            ForLoop& st = r.loop;
            const LineInfo& l = m.lines[loop.line];
            // (What For raises between its passes is raised on its line.)
            a.entry->text = l.text.c_str();
            a.entry->number = l.number;
            a.line_base = r.base + r.written;
            bool left = false;
            bool ended;
            Job& job = *a.job;
            int64_t next = st.counter + st.step;
            if (!rs.stop && !job.break_flag && st.own_ref && st.checked && st.checked_layout == g_frame_layout_epoch &&
                st.frame == a.f && current_frame() == a.f && frame_base(a.f) == st.base &&
                rs.stack_level == st.ref_level && rs.current_job == st.ref_job && st.index < a.f->count &&
                next >= INT32_MIN && next <= INT32_MAX) {
                // for_pass_end where nothing moved: the variable found where it was, at hand.
                job.continue_flag = 0;
                st.counter = next;
                Value v;
                set_plain_integer(&v, static_cast<int32_t>(next));
                assign_variable(&a.f->elements[st.index].value, &v);
                ended = false;
            } else {
                ended = !for_pass_end(st);
            }
            if (ended || !for_loop_goes_on(st) || !for_pass_start(a, loop, &left)) {
                if (left) return;
                GO(sp->c);
            }
            GO(loop.block);
        }
    op_for_end: {
            LoopRun& r = a.loops[sp->a];
            const CallInfo& c = m.calls[m.loops[sp->a].call];
            rs.job().continue_flag = 0;
            a.line_base = r.base;
            size_t keep = r.written;
            if (c.mark >= 0 && keep > static_cast<size_t>(c.mark)) keep = static_cast<size_t>(c.mark);
            read_back(a, c.items, keep);
            NEXT();
        }
    op_new: {
            const NewList& nl = m.news[sp->a];
            // (A frame that would grow is the structure'sp->)
            if (a.f->count + nl.names.size() > a.f->capacity) ensure_seen(a);
            Image* f = a.f;
            Job& job = rs.job();
            for (size_t k = 0; k < nl.names.size(); ++k) {
                const std::string& name = nl.names[k].text;
                // A New of an enclosing line's block would move that line's values: only at the top.
                if (!job.at_method_top || a.line_base != frame_base(f)) {
                    raise_error(747, name.c_str(), "is not at method top");
                    break;
                }
                const std::string& cls = nl.classes[k];
                bool declared = !cls.empty() && find_class_declaration_text(cls.c_str());
                Image* o = create_object(2, T_STRUCT, nullptr, nullptr, "New");
                if (!o) break;
                o->count = 2;
                static const Value kKelp = [] {
                    Value v{};
                    stoklong_plain("kelp", &v);
                    return v;
                }();
                const KeptValue& cl = nl.class_labels[k];
                if (!declared) fast_copy(&o->elements[0].label, &kKelp);
                else if (cl.long_string) stoklong_plain(cls.c_str(), &o->elements[0].label);
                else fast_copy(&o->elements[0].label, &cl.value);
                Value label{};
                const KeptValue& nk = nl.names[k];
                if (nk.long_string) string_value(name.data(), name.size(), &label);
                else fast_copy(&label, &nk.value);
                insert_variable(f, &label, &o->head);
                a.line_base = frame_base(f);
            }
            if (f->count > frame_base(f)) f->count = frame_base(f);
            if (frame_base(f) == nl.base_after) {
                a.expected_base = nl.base_after;
            } else {
                // Not laid out as the form expects: the run goes on line by line after the line.
                a.trusted = false;
                a.leave = true;
            }
            NEXT();
        }
    op_switch: {
            SwitchState& sw = a.switches[sp->a];
            rs.job().at_method_top = 0;
            sw.has = sp->sub != 0;
            sw.selector.clear();
            if (sw.has) {
                Value v{};
                value_of(read(a, sp->b), &v);
                if (Value* r = lower_case_value(&v)) copy_value(&sw.selector, r);
            }
            NEXT();
        }
    op_case_test: {
            SwitchState& sw = a.switches[sp->a];
            bool match;
            if (sw.has) {
                Value r{};
                binary_operator(OP_EQ, &sw.selector, &sw.value, &r);
                match = !is_null(&r);
            } else {
                match = !is_null(&sw.value);
            }
            if (!match) {
                GO(sp->c);
            }
            NEXT();
        }
    op_lone_value:
            if (!rs.stop) raise_error(742, m.lines[sp->a].text.c_str());
            NEXT();
    op_exit:
            if (trace_hooks().trace_block_end) {
                ensure_seen(a);
                trace_hooks().trace_block_end();
            }
            return;
#undef GO
#undef NEXT
#undef STEP
}

constexpr size_t kLocalTemps = 32;

// Runs the form in the frame f that was pushed and bound for it (the image of `local` while it
// is one); gives the frame the run ends with.
Image* run_form(CompiledForm& m, Image* f, LocalFrame* local) {
    Value local_temps[kLocalTemps];
    std::unique_ptr<Value[]> more_temps;
    Value* temps = local_temps;
    if (m.temps > kLocalTemps) {
        more_temps.reset(new Value[m.temps]);
        temps = more_temps.get();
    }
    std::unique_ptr<LoopRun[]> loops;
    std::unique_ptr<SwitchState[]> switches;
    if (!m.loops.empty()) loops.reset(new LoopRun[m.loops.size()]);
    if (m.switches) switches.reset(new SwitchState[m.switches]);
    Activation a;
    a.m = &m;
    a.f = f;
    a.local = local;
    a.temps = temps;
    a.constants = m.constants.data();
    a.loops = loops.get();
    a.switches = switches.get();
    a.expected_base = m.param_base;
    a.job = &run().job();
    a.layout_epoch = g_frame_layout_epoch;
    a.writes_seen = text_writes();
    // What the error routine showed while the method ran is not left behind it.
    bool outermost = executing_line_depth() == 0;
    ExecutingLine saved;
    if (outermost) saved = executing_line();
    a.entry = begin_compiled_lines(m.header_text.c_str(), m.header_file);
    ++m.running;
    run_steps(a);
    --m.running;
    if (a.entry) end_compiled_lines();
    if (outermost) executing_line() = saved;
    if (m.dropped && m.running == 0) free_retired(&m);
    return a.local ? nullptr : a.f;
}

// Runs the method in its frame f (local's image while it is one); gives the frame it ends with
// (none: still local).
Image* run_body(CompiledForm& m, Image* f, LocalFrame* local, const Value& header) {
    if (frame_base(f) != m.param_base) {
        // The frame is not laid out as the form expects (a parameter the caller did not give
        // and that was not added): the method is walked, from its start.
        if (local) f = local_frame_seen(*local);
        if (!f) return nullptr;
        LineRef text;
        text.set_value(&header);
        FrameRunScope scope(f);
        run_method_body(text.get());
        return f;
    }
    return run_form(m, f, local);
}

// Whether a method's frame may wait unseen: it is pushed as a frame of kFrameSlots (its
// parameters fit) and none of them is passed by reference (following one needs the frames).
bool may_wait_unseen(const CompiledForm& m) {
    if (m.params.size() + kFirstVariable > static_cast<size_t>(kFrameSlots)) return false;
    for (uint8_t r : m.by_reference)
        if (r) return false;
    return true;
}

// The end of a call: the frame popped, or the local frame's end.
void end_of_call(Image* ended, Image* f, LocalFrame& local, Image* pushed_from) {
    if (!ended) end_local_frame(local);
    else if (current_frame() == ended) pop_frame(false, pushed_from);
    (void)f;
}

// The parameters bound from the call site as bind_parameters binds them, taken from the caller's
// values before the frame is begun (following a reference finds frames by level): their values
// and which parameter each is; gives how many.
int bind_from_site(const CompiledForm& m, CallSite& s, Value* values, uint16_t* names) {
    Image* caller = s.frame;
    bool block_given = false;
    const int line_base = s.line_base, mark = s.mark;
    int bound = 0;
    for (size_t k = 0; k < m.params.size(); ++k) {
        Value& v = values[bound];
        v.clear();
        if (caller && caller->count > line_base && mark >= 0 && caller->count > mark) {
            Value top;
            fast_copy(&top, &caller->elements[caller->count - 1].value);
            --caller->count;
            if (m.by_reference[k]) copy_value(&v, &top);
            else deref_value(&top, &v);
        } else if (!caller || caller->count <= line_base) {
            if (!block_given)
                if (const Value* pending = site_pending(s)) copy_value(&v, pending);
            block_given = true;
        } else {
            continue;
        }
        names[bound++] = static_cast<uint16_t>(k);
    }
    return bound;
}

// The parameters pushed on the new frame.
[[gnu::always_inline]] inline void run_call_frame(CompiledForm& m, Image* f, LocalFrame& local, bool unseen,
                                                  bool sees_caller, const Value* values, const uint16_t* names,
                                                  int bound, const Value& header, Image* pushed_from, Value* result) {
    push_parameters(m, f, values, names, bound);
    set_frame_base(f, f->count);
    if (sees_caller) f->iflags |= kFrameSeesCaller;
    Image* ended = run_body(m, f, unseen ? &local : nullptr, header);
    end_of_call(ended, f, local, pushed_from);
    Job& job = run().job();
    fast_copy(result, &job.trace_result);
    job.trace_result.clear();
}

void push_parameters(const CompiledForm& m, Image* f, const Value* values, const uint16_t* names, int bound) {
    for (int k = 0; k < bound; ++k) {
        const KeptValue& p = m.params[names[k]];
        Value label;
        if (p.long_string) stoklong_plain(p.text.c_str(), &label);
        else fast_copy(&label, &p.value);
        push_element(f, &values[k], &label, 0);
    }
}

}  // namespace

bool run_compiled_method(Image* header, CallSite& s, Value* result) {
    if (!g_compiled_on || !header) return false;
    FormSlot& slot = slot_for(header);
    CompiledForm& m = *slot.form;
    if (m.walk) return false;
    result->clear();
    Image* caller = s.frame;
    bool sees_caller = caller && (caller->iflags & kFrameSeesCaller);
    Image* pushed_from = current_frame();
    Value head;
    fast_copy(&head, &slot.header);
    LocalFrame local;
    bool unseen = m.unseen_frame;
    Image* f = nullptr;
    Value local_values[kLocalParams];
    uint16_t local_names[kLocalParams];
    std::vector<Value> more_values;
    std::vector<uint16_t> more_names;
    Value* values = local_values;
    uint16_t* names = local_names;
    if (m.params.size() > static_cast<size_t>(kLocalParams)) {
        more_values.resize(m.params.size());
        more_names.resize(m.params.size());
        values = more_values.data();
        names = more_names.data();
    }
    int bound = 0;
    if (unseen) {
        bound = bind_from_site(m, s, values, names);
        begin_local_frame(local, &head);
        f = &local.image;
    } else {
        // (As the walk binds: the frame pushed first.)
        f = push_frame(&head);
        if (!f) return true;
        bound = bind_from_site(m, s, values, names);
    }
    run_call_frame(m, f, local, unseen, sees_caller, values, names, bound, head, pushed_from, result);
    return true;
}

void set_compiled_methods(bool on) { g_compiled_on = on; }
bool compiled_methods_on() { return g_compiled_on; }
void forget_compiled_methods() {
    g_slots.clear();
    g_retired.clear();
}
uint64_t methods_compiled() { return g_compiled; }
uint64_t methods_left_to_the_walk() { return g_walked; }
uint64_t runs_gone_on_line_by_line() { return g_gone_on; }

}  // namespace kelp
