// Tracing: the trace hook, the breakpoint tables, the break key and the Trace built-ins.
#include "interp/tracing.h"

#include "base/errors.h"
#include "base/run_state.h"
#include "base/value_copy.h"
#include "interp/builtin_modules.h"
#include "interp/events.h"
#include "interp/method_lookup.h"
#include "interp/stack.h"
#include "object/value_access.h"

namespace kelp {

namespace {

struct TraceState {
    Value lines[kMaxBreakpoints]{};   // line breakpoints: a line of a method text each
    int line_count = 0;
    uint16_t levels[kMaxBreakpoints]{};
    int level_count = 0;
    uint16_t deepest_level = 0;       // the greatest level breakpoint: lines at it or a lower level stop
    bool break_due = false;           // the break key was pressed: the next line stops
    bool break_taken = false;         // a line boundary took the press whose key is still queued
    bool stopping = false;            // the trace event of a stop runs
};
TraceState g;

bool same_line(const Value* a, const Value* b) { return same_text(a, b) && a->elem() == b->elem(); }

// The hook is installed exactly while something can make a line stop, so that a run with
// nothing armed pays nothing at its line boundaries. (A hook of someone else's, a test's, is
// left alone.)
void rearm() {
    bool armed = g.break_due || run().jobs[0].trace_step || g.line_count > 0 || g.level_count > 0;
    void (*current)(Image*) = trace_hooks().trace_line;
    if (current && current != trace_stop_check) return;
    if (armed != (current != nullptr)) set_trace_line(armed ? trace_stop_check : nullptr);
}

void recompute_deepest() {
    g.deepest_level = 0;
    for (int k = 0; k < g.level_count; ++k)
        if (g.levels[k] > g.deepest_level) g.deepest_level = g.levels[k];
}

// The stop: the step flag and the break key are spent, the event "trace" is raised with "do"
// (its handler records where the job stopped, and reaches Trace:Do unless the program bound
// the event to a class of its own), and the frame may run New lines again, as at its method's
// top (a rewind may go back to them).
void stop_here() {
    RunState& rs = run();
    g.break_due = false;
    rs.jobs[0].trace_step = 0;
    rearm();
    g.stopping = true;
    Value name{}, result{};
    stoklong_plain("do", &name);
    raise_event(&name, "trace", &result);
    g.stopping = false;
    rs.job().at_method_top = 1;
}

bool stopping_allowed() {
    RunState& rs = run();
    return rs.current_job == 0 && !g.stopping && rs.running() && !rs.stop;
}

const Value* argument_of(Value* const* a) { return a[0] ? follow_variables(a[0]) : nullptr; }

bool is_line_reference(const Value* v) { return v && v->type() == T_TEXT; }
bool is_level(const Value* v) { return v && v->type() == T_INT; }

Value* trace_on(Value* const*) {
    set_run_flag(RF_TRACE);
    run().jobs[0].trace_step = 1;
    rearm();
    return nullptr;
}

Value* trace_off(Value* const*) {
    clear_run_flag(RF_TRACE);
    run().jobs[0].trace_step = 0;
    rearm();
    return nullptr;
}

Value* trace_add(Value* const* a) {
    const Value* v = argument_of(a);
    if (is_line_reference(v)) {
        if (g.line_count >= kMaxBreakpoints) {
            raise_error(720);
            return nullptr;
        }
        for (int k = 0; k < g.line_count; ++k)
            if (same_line(&g.lines[k], v)) return result_true();
        copy_value(&g.lines[g.line_count++], v);
    } else if (is_level(v)) {
        if (g.level_count >= kMaxBreakpoints) {
            raise_error(720);
            return nullptr;
        }
        int32_t level = v->as_int();
        if (level < 0 || level > 0xFFFF) return nullptr;
        // A breakpoint at this level or deeper already stops at every line this one would.
        if (g.level_count > 0 && g.deepest_level >= level) return result_true();
        g.levels[g.level_count++] = static_cast<uint16_t>(level);
        recompute_deepest();
    } else {
        return nullptr;
    }
    rearm();
    return nullptr;
}

// Removes the line breakpoint on line v, or with line 0 (a text's first line, its header)
// every line breakpoint of v's text.
void delete_lines(const Value* v) {
    bool whole_text = v->elem() == 0;
    int kept = 0;
    for (int k = 0; k < g.line_count; ++k) {
        bool gone = whole_text ? same_text(&g.lines[k], v) : same_line(&g.lines[k], v);
        if (!gone) copy_value(&g.lines[kept++], &g.lines[k]);
    }
    for (int k = kept; k < g.line_count; ++k) g.lines[k].clear();
    g.line_count = kept;
}

Value* trace_del(Value* const* a) {
    const Value* v = argument_of(a);
    if (is_line_reference(v)) {
        delete_lines(v);
    } else if (is_level(v)) {
        int32_t level = v->as_int();
        int kept = 0;
        for (int k = 0; k < g.level_count; ++k)
            if (g.levels[k] < level) g.levels[kept++] = g.levels[k];
        g.level_count = kept;
        recompute_deepest();
    }
    rearm();
    return nullptr;
}

// The debugger runs in the second job, inside Kelp:Do, while the program waits in its line.
// It is found by name as any method is (the program's class files first), so a program may
// bring its own; without one the stop says so (745) and the program goes on untraced.
Value* trace_do(Value* const*) {
    RunState& rs = run();
    if (rs.stop || rs.current_job != 0) return nullptr;
    clear_run_flag(RF_TRACE);
    rs.jobs[0].trace_step = 0;
    rearm();
    if (find_method("debugger", "screen").kind == MethodKind::None) {
        raise_error(745, "Debugger:Screen");
        return nullptr;
    }
    BuiltinFn kelp_do = nullptr;
    if (!find_builtin("kelp", "do", &kelp_do, nullptr) || !kelp_do) return nullptr;
    Value job{}, command{};
    itok(&job, 2);
    stoklong_plain("Debugger:Screen", &command);
    Value* args[kMaxBuiltinArgs] = {&job, &command};
    kelp_do(args);
    return nullptr;
}

Value* trace_end(Value* const*) { return nullptr; }

}  // namespace

void trace_stop_check(Image* line) {
    if (!line || !stopping_allowed()) return;
    RunState& rs = run();
    // The break key stops at any line; the breakpoints and the step flag not inside the built-in
    // modules (the editor keys run in the program's job, and a stop there would show the
    // module's lines as the program's).
    bool due = g.break_due;
    if (!due && !is_module_line(line)) {
        due = rs.jobs[0].trace_step || (g.level_count > 0 && rs.stack_level <= g.deepest_level);
        for (int k = 0; !due && k < g.line_count; ++k) due = same_line(&g.lines[k], &line->head);
    }
    if (!due) return;
    // The press's key is still queued for the next key wait, which then lets it go.
    if (g.break_due) g.break_taken = true;
    stop_here();
}

void note_break_key() {
    RunState& rs = run();
    // Without the interpreter's own start of the debugger, ctrl-break is read as a key (or as
    // the installed start wants it).
    if (trace_hooks().start_debugger != stop_for_break_key) return;
    if (!rs.running() || rs.current_job != 0) return;
    g.break_due = true;
    g.break_taken = false;
    rearm();
}

void stop_for_break_key() {
    if (g.break_taken) {
        g.break_taken = false;
        return;
    }
    if (!stopping_allowed()) return;
    stop_here();
}

bool is_line_breakpoint(const Value* line) {
    for (int k = 0; k < g.line_count; ++k)
        if (same_line(&g.lines[k], line)) return true;
    return false;
}

void shift_line_breakpoints(const Value* text, int at, int n) {
    for (int k = 0; k < g.line_count; ++k) {
        Value& b = g.lines[k];
        if (!same_text(&b, text) || b.elem() < at) continue;
        int moved = b.elem() + n;
        b.set_elem(static_cast<uint16_t>(moved < 0 ? 0 : moved));
    }
}

void forget_text_breakpoints(const Value* first_line) {
    if (g.line_count == 0 || !first_line || first_line->type() != T_TEXT) return;
    Value whole;
    copy_value(&whole, first_line);
    whole.set_elem(0);
    delete_lines(&whole);
    rearm();
}

int line_breakpoint_count() { return g.line_count; }
int level_breakpoint_count() { return g.level_count; }

const BuiltinEntry kTraceBuiltins[] = {
    {"trace", "on", trace_on, 0},  {"trace", "off", trace_off, 0}, {"trace", "add", trace_add, 1},
    {"trace", "del", trace_del, 1}, {"trace", "do", trace_do, 0},  {"trace", "end", trace_end, 0},
    {nullptr, nullptr, nullptr, 0},
};

void forget_trace_state() {
    g = TraceState{};
    run().jobs[0].trace_step = 0;
    clear_run_flag(RF_TRACE);
    if (trace_hooks().trace_line == trace_stop_check) set_trace_line(nullptr);
}

}  // namespace kelp
