// Running text as source, actions, Kelp:Do.
#include "interp/text_eval.h"

#include <cstring>

#include "interp/calls.h"
#include "base/errors.h"
#include "interp/error_display.h"
#include "interp/line_ref.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "interp/startup.h"
#include "interp/statements.h"
#include "object/words.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "base/ui_port.h"

namespace kelp {

namespace {

void eval_line_image(Image* line, Value* result, int var_count = 0, const char* const* var_names = nullptr,
                     const Value* var_values = nullptr) {
    result->clear();
    if (!line) return;
    if (!call_depth_ok()) {
        report_error(10320, error_message(10320), "(the method calls nest too deeply)");
        return;
    }
    Image* caller = current_frame();
    Image* f = push_frame(&line->head);
    if (!f) return;
    f->iflags |= kFrameSeesCaller;
    for (int k = 0; k < var_count; ++k) {
        Value label{};
        stoklong_plain(var_names[k], &label);
        insert_variable(f, &label, &var_values[k]);
    }
    set_frame_base(f, f->count);
    {
        FrameRunScope scope(f);
        scope.run.set_line(line);
        run_one_line(scope.run, result, true);
    }
    // While the frame goes, the result is held by the caller's frame (an object it names must
    // not be released with the frame's temporaries).
    bool held = caller && push_element(caller, result, nullptr, 0);
    if (current_frame() == f) pop_frame(true);
    if (held && caller->count > 0) --caller->count;
    show_pending_error();
}

}  // namespace

void eval_string_as_line(const char* text, Value* result) { eval_string_with_variable(text, nullptr, nullptr, result); }

void eval_string_with_variable(const char* text, const char* name, const Value* value, Value* result) {
    result->clear();
    if (!text || !*text) return;
    Image* line = make_temporary_line(text);
    if (!line) return;
    LineRef ref;
    ref.set(line);
    Value v{};
    if (value) copy_value(&v, value);
    eval_line_image(line, result, name ? 1 : 0, &name, &v);
    if (Image* still = ref.get()) release_temporary_line(still);
}

void eval_string_with_variables(const char* text, int count, const char* const* names, const Value* values,
                                Value* result) {
    result->clear();
    if (!text || !*text) return;
    Image* line = make_temporary_line(text);
    if (!line) return;
    LineRef ref;
    ref.set(line);
    eval_line_image(line, result, count, names, values);
    if (Image* still = ref.get()) release_temporary_line(still);
}

// The result is cleared before the text is read, so the two must be different Values. A line of a
// text runs in place, which keeps its indented block within reach; a string becomes a temporary
// line without one.
void eval_text_as_line(const Value* text, Value* result) {
    result->clear();
    if (!text || is_null(text)) return;
    if (Image* line = text_object_of(text)) {
        eval_line_image(line, result);
        return;
    }
    const char* t = text_of(text);
    std::string copy = t ? t : "";
    eval_string_as_line(copy.c_str(), result);
}

std::string expand_brace_groups(const char* text) {
    std::string out;
    if (!text) return out;
    if (ui().expand_text(text, &out)) return out;
    const char* p = text;
    while (*p) {
        if (*p != '{') {
            out += *p++;
            continue;
        }
        const char* q = p;
        int depth = 0;
        for (; *q; ++q) {
            if (*q == '{') ++depth;
            else if (*q == '}' && --depth == 0) break;
        }
        if (!*q) {
            out += p;   // an unmatched "{" stays as it is
            break;
        }
        std::string inner(p + 1, static_cast<size_t>(q - p - 1));
        Value v{};
        eval_string_as_line(inner.c_str(), &v);
        if (const char* t = text_of(&v)) out += t;
        p = q + 1;
    }
    return out;
}

void run_action_text(const Value* action, Value* result) {
    result->clear();
    if (!action || is_null(action)) return;
    Value window_before;
    copy_value(&window_before, &run().job().current_window);
    // The action is one line of its own: a Return in it ends the action, not the method whose
    // menu or dialog ran it, and what it returns is the action's result.
    RunState& rs = run();
    uint8_t stop = rs.stop;
    Value returned;
    copy_value(&returned, &rs.job().trace_result);
    rs.job().trace_result.clear();
    ui().wait_cursor(true);
    eval_text_as_line(action, result);
    if (rs.stop && !stop && is_null(result)) copy_value(result, &rs.job().trace_result);
    copy_value(&rs.job().trace_result, &returned);
    if (!rs.exit_requested()) rs.stop = stop;
    ui().wait_cursor(false);
    ui().give_screen_back();
    if (!equal(&window_before, &run().job().current_window) || !run().running()) copy_value(result, words().esc_key);
}

namespace {

Value* kelp_do(Value* const* args) {
    RunState& rs = run();
    if (!rs.running() && rs.exit_requested()) return nullptr;
    const Value* command = args[1];
    if (!command || is_null(command)) return nullptr;
    bool is_text = text_object_of(command) != nullptr;
    std::string expanded;
    // A string is evaluated twice over: its brace groups first, then the expanded text as source.
    // A line of a text skips the expansion.
    if (!is_text) {
        const char* t = text_of(command);
        if (!t || !*t) return nullptr;
        expanded = expand_brace_groups(t);
        if (expanded.empty()) return nullptr;
    }
    int job = args[0] ? int_of(args[0]) : 0;
    // Saved after the expansion, so a stop raised inside a brace group is kept too. While the
    // interpreter is running, the command then starts with all three cleared.
    uint16_t saved_exit = rs.flags & RF_EXIT;
    uint8_t saved_stop = rs.stop, saved_quit = rs.quit;
    if (rs.running()) {
        rs.flags &= static_cast<uint16_t>(~RF_EXIT);
        rs.stop = 0;
        rs.quit = 0;
    }
    // Jobs 1 and 2 are indexes 0 and 1; any other number, or none, runs in the current job, and -1
    // marks that there is nothing to switch back.
    int previous = -1;
    if (job == 1 || job == 2) previous = switch_job(job - 1);
    Value result{};
    if (is_text) eval_text_as_line(command, &result);
    else eval_string_as_line(expanded.c_str(), &result);
    if (previous >= 0) switch_job(previous);
    // Joined with OR rather than assigned, so that a stop, quit or exit set either before the
    // command or by it reaches the caller.
    rs.flags |= saved_exit;
    rs.stop |= saved_stop;
    rs.quit |= saved_quit;
    show_pending_error();
    Value* out = builtin_result();
    copy_value(out, &result);
    return is_null(out) ? nullptr : out;
}

}  // namespace

const BuiltinEntry kRunBuiltins[] = {
    {"kelp", "do", kelp_do, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
