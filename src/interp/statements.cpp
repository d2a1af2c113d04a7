// Blocks by indentation, and the keywords that steer them.
#include "interp/statements.h"

#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "interp/calls.h"
#include "base/errors.h"
#include "interp/error_display.h"
#include "interp/evaluator.h"
#include "interp/host_events.h"
#include "interp/tracing.h"
#include "interp/method_lookup.h"
#include "interp/operators.h"
#include "interp/prepared_line.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "object/tokenizer.h"
#include "base/value_copy.h"
#include "object/words.h"
#include "base/memory.h"
#include "base/memory_check.h"
#include "host/attention.h"
#include "store/record_file.h"
#include "lib/string_lib.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"

namespace kelp {

namespace {

FrameRun* g_run = nullptr;

int indent_of(const Image* l) { return l ? l->indentation : 0; }

uint8_t words_of_text(const char* text) {
    const char* t = text;
    while (*t == ' ') ++t;
    if (*t == 0 || *t == '|') return LW_BLANK;
    uint8_t w = 0;
    if (line_starts_with_word(text, "else")) w |= LW_ELSE;
    if (line_starts_with_word(text, "case")) w |= LW_CASE;
    if (line_starts_with_word(text, "new")) w |= LW_NEW;
    return w;
}

// What a line begins with.
uint8_t line_words(const Image* l) { return l ? words_of_text(text_line_of(l)) : static_cast<uint8_t>(LW_BLANK); }

bool is_else_line(const Image* l) { return l && (line_words(l) & LW_ELSE); }
bool is_case_line(const Image* l) { return l && (line_words(l) & LW_CASE); }

bool flags_end_block() {
    RunState& rs = run();
    return rs.stop || rs.job().break_flag || rs.job().continue_flag;
}

// The next meaningful line after `line` whose indentation is `level` or less.
Image* next_at_or_below(Image* line, int level) {
    for (Image* l = next_meaningful_line(line); l; l = next_meaningful_line(l))
        if (indent_of(l) <= level) return l;
    return nullptr;
}

// Finds a loop's head line again after its text was edited: the nearest line before the end of
// its block that is indented less than the block.
Image* loop_head_by_walking_back(Image* block_last, int block_level, Image* fallback) {
    if (!block_last) return fallback;
    Image* first = text_first_line(block_last);
    if (!first) return fallback;
    Image* head = nullptr;
    for (Image* l = first; l; l = next_text_line(l)) {
        if (!line_is_blank(l) && indent_of(l) < block_level) head = l;
        if (l == block_last) return head ? head : fallback;
    }
    return fallback;
}

}  // namespace

// Spends one line of a bounded run's budget; false (and the run ended as by Kelp:Exit) when
// none is left. Without a budget it does nothing.
bool spend_line_budget() {
    RunState& rs = run();
    if (!rs.line_budget_on) return true;
    if (rs.line_budget > 0) {
        --rs.line_budget;
        return true;
    }
    rs.flags |= RF_EXIT;
    rs.stop = 1;
    rs.quit = 1;
    return false;
}

namespace {

bool truthy(const Value& v) { return !is_null(&v) || (v.type() == T_FLOAT && v.as_float() != 0.0); }

}  // namespace

// ---- frame runs ----------------------------------------------------------------------------

Image* FrameRun::line() {
    if (line_im && epoch == line_epoch()) return line_im;
    line_im = line_image(frame_line(frame));
    epoch = line_epoch();
    return line_im;
}

void FrameRun::set_line(Image* l) {
    line_im = l;
    epoch = line_epoch();
    set_frame_line(frame, l ? &l->head : nullptr);
}

FrameRun* current_run() { return g_run; }

FrameRunScope::FrameRunScope(Image* frame) {
    run.frame = frame;
    run.outer = g_run;
    g_run = &run;
}

FrameRunScope::~FrameRunScope() { g_run = run.outer; }

// ---- lines -----------------------------------------------------------------------------------

bool line_is_blank(const Image* line) { return !line || (line_words(line) & LW_BLANK); }

Image* next_meaningful_line(Image* line) {
    for (Image* l = next_text_line(line); l; l = next_text_line(l))
        if (!line_is_blank(l)) return l;
    return nullptr;
}

Image* block_under(Image* line) {
    Image* next = next_meaningful_line(line);
    return (next && indent_of(next) > indent_of(line)) ? next : nullptr;
}

Image* last_line_of_block(Image* head) {
    if (!head) return nullptr;
    int level = indent_of(head);
    Image* last = head;
    for (Image* l = next_meaningful_line(head); l && indent_of(l) > level; l = next_meaningful_line(l)) last = l;
    return last;
}

namespace {
// The executing line and its method's header for the error routine, one entry per nesting
// depth (reused, so a line costs no allocation once warm). The error routine asks for the
// texts when it reports (fill_executing_line) and reads them where they are; just before any
// line's text changes or a line goes, the texts of every executing line are copied (the hook
// of the object model), so it sees them as they were when the line started.
struct LineTexts {
    const Image* line = nullptr;
    const Image* header = nullptr;
    bool copied = false;
    int number = 0;
    uint16_t file = 0;   // known once the texts are copied (the image may go then)
    std::string text, header_text;
    // The lines of a compiled run: their texts as compiled (owned by the compiled form).
    bool compiled = false;
    CompiledLine own;
};
// Entries of their own: growing the list keeps the outer depths' entries where they are.
std::vector<std::unique_ptr<LineTexts>> g_line_texts;
size_t g_line_depth = 0;
size_t g_uncopied = 0;   // entries below g_line_depth that still point at their lines

void show_line(const LineTexts& e) {
    ExecutingLine& ex = executing_line();
    if (e.compiled) {
        ex.text = e.own.text;
        ex.header = e.own.header;
        ex.number = e.own.number;
        ex.file = e.own.file;
        return;
    }
    ex.number = e.number;
    if (e.copied) {
        ex.text = e.text.c_str();
        ex.header = e.header ? e.header_text.c_str() : nullptr;
        ex.file = e.file;
    } else {
        ex.text = text_line_of(e.line);
        ex.header = e.header ? text_line_of(e.header) : nullptr;
        ex.file = e.line->head.memlink() ? 0 : e.line->head.file();
    }
}

}  // namespace

// The innermost executing line, shown to the error routine when it reports; between lines
// executing_line() keeps what it held before the outermost line started.
void fill_executing_line() {
    if (g_line_depth > 0) show_line(*g_line_texts[g_line_depth - 1]);
}

void copy_executing_texts() {
    if (g_uncopied == 0) return;
    for (size_t d = 0; d < g_line_depth; ++d) {
        LineTexts& e = *g_line_texts[d];
        if (e.copied || e.compiled) continue;
        e.text.assign(text_line_of(e.line));
        e.header_text.assign(e.header ? text_line_of(e.header) : "");
        e.file = e.line->head.memlink() ? 0 : e.line->head.file();
        e.copied = true;
    }
    g_uncopied = 0;
}

CompiledLine* begin_compiled_lines(const char* header, uint16_t file) {
    size_t depth = g_line_depth;
    if (g_line_texts.size() <= depth) g_line_texts.push_back(std::make_unique<LineTexts>());
    LineTexts& entry = *g_line_texts[depth];
    g_line_depth = depth + 1;
    entry.line = nullptr;
    entry.header = nullptr;
    entry.copied = false;
    entry.compiled = true;
    entry.own = CompiledLine{};
    entry.own.header = header;
    entry.own.file = file;
    return &entry.own;
}

void end_compiled_lines() {
    LineTexts& done = *g_line_texts[--g_line_depth];
    done.compiled = false;
}

size_t executing_line_depth() { return g_line_depth; }

namespace {
void execute_nested_line(Image* line, Value* result, bool exempt_lone_value);
}  // namespace

namespace {
// The line whose stop was had before the compiled run left for the walk (trace_stop_had): the
// walk's first line boundary, if it is that line, does not stop again.
Value g_stop_had{};
bool g_stop_had_set = false;

bool same_line(const Value* a, const Value* b) { return a && b && same_text(a, b) && a->elem() == b->elem(); }
}  // namespace

Image* trace_before_line(Image* line) {
    if (g_stop_had_set) {
        g_stop_had_set = false;
        if (same_line(&g_stop_had, &line->head)) return line;
    }
    Image* frame = current_frame();
    Value before{};
    if (const Value* at = frame_line(frame)) fast_copy(&before, at);
    LineRef ref;
    ref.set(line);
    trace_hooks().trace_line(line);
    line = ref.get();
    // The handler of a stop (the debugger's Rewind) may have moved the frame to another line.
    if (!frame || current_frame() != frame || !line) return line;
    const Value* now = frame_line(frame);
    if (!now || equal(now, &before) || same_line(now, &before)) return line;
    Image* moved = line_image(now);
    return moved ? moved : line;
}

void trace_stop_had(Image* line) {
    fast_copy(&g_stop_had, &line->head);
    g_stop_had_set = true;
}

void execute_line(Image* line, Value* result, bool exempt_lone_value) {
    if (g_line_depth > 0) {
        execute_nested_line(line, result, exempt_lone_value);
        return;
    }
    // What the error routine showed while this line ran is not left behind it: the outermost
    // line puts back what was there before it.
    ExecutingLine saved = executing_line();
    execute_nested_line(line, result, exempt_lone_value);
    executing_line() = saved;
}

namespace {
void execute_nested_line(Image* line, Value* result, bool exempt_lone_value) {
    if (result) result->clear();
    uint8_t begins = line_words(line);
    if (begins & LW_BLANK) return;
    if (!spend_line_budget()) return;
    size_t depth = g_line_depth;
    if (g_line_texts.size() <= depth) g_line_texts.push_back(std::make_unique<LineTexts>());
    LineTexts& entry = *g_line_texts[depth];
    g_line_depth = depth + 1;
    entry.line = line;
    entry.header = line->first_line ? line->first_line : text_first_line(line);
    entry.copied = false;
    entry.compiled = false;
    entry.number = line->head.elem();
    ++g_uncopied;
    // What the host left for the interpreter is acted on here, between lines: a signal that
    // ends the run, host events waiting.
    if (host::attention()) [[unlikely]] {
        if (host::attention() & host::ATTN_SIGNAL) end_run_for_signal();
        if ((host::attention() & host::ATTN_LOCKS) && !release_kept_locks(false)) host::clear_attention(host::ATTN_LOCKS);
        if (host::attention() & host::ATTN_EVENTS) {
            LineRef ref;
            ref.set(line);
            run_waiting_host_events();
            line = ref.get();
        }
    }
    // (show_pending_error does nothing while no error is pending: the flag is looked at here.)
    if (!(begins & LW_NEW) && ((run().flags & RF_ERROR_PENDING) || trace_hooks().trace_line)) {
        // The error's handler and the trace hook run methods, which may drop the line's image
        // (a flush): the line is found again from its Value. (Dropping a text image copies the
        // executing lines' texts first, so the entry needs nothing.)
        LineRef ref;
        ref.set(line);
        if (run().flags & RF_ERROR_PENDING) show_pending_error();
        line = ref.get();
        if (line && trace_hooks().trace_line && !run().stop) {
            Image* at = trace_before_line(line);
            if (at != line) {
                // The hook moved the frame to another line: that one runs instead.
                line = at;
                begins = line_words(line);
                entry.line = line;
                entry.header = line->first_line ? line->first_line : text_first_line(line);
                entry.number = line->head.elem();
                if (FrameRun* fr = current_run(); fr && fr->frame == current_frame()) fr->set_line(line);
            }
        }
    }
    EvalOptions opt;
    opt.exempt_lone_value = exempt_lone_value;
    if (line && !run().stop) evaluate_line(line, result, opt);
    if (run().flags & RF_ERROR_PENDING) show_pending_error();
    LineTexts& done = *g_line_texts[--g_line_depth];
    if (!done.copied && g_uncopied > 0) --g_uncopied;
}
}  // namespace

void run_block(FrameRun& fr, int level) {
    Job& job = run().job();
    for (;;) {
        Image* line = fr.line();
        if (!line) return;
        execute_line(line, nullptr);
        if (flags_end_block()) {
            job.repeat_line = 0;
            return;
        }
        if (job.repeat_line) {
            // A While goes round again: its line (now current) runs next.
            job.repeat_line = 0;
            continue;
        }
        Image* cur = fr.line();
        if (!cur) return;
        Image* next = next_at_or_below(cur, level);
        if (!next || indent_of(next) != level) return;
        fr.set_line(next);
    }
}

void run_one_line(FrameRun& fr, Value* result, bool exempt_lone_value) {
    Job& job = run().job();
    for (;;) {
        Image* line = fr.line();
        if (!line) return;
        execute_line(line, result, exempt_lone_value);
        if (!job.repeat_line || flags_end_block()) break;
        job.repeat_line = 0;
    }
    job.repeat_line = 0;
}

void run_method_body(Image* header) {
    FrameRun* fr = current_run();
    if (!fr || !header) return;
    Image* first = next_meaningful_line(header);
    if (first) {
        fr->set_line(first);
        run_block(*fr, indent_of(first));
    }
    // Break or Continue outside any loop stays set until a loop clears it.
    if (trace_hooks().trace_block_end) trace_hooks().trace_block_end();
}

// ---- While loops -------------------------------------------------------------------------------

bool while_after_pass(FrameRun& fr, LineRef& head, int block_level) {
    Job& job = run().job();
    if (run().stop) return false;
    if (job.break_flag) {
        job.break_flag = job.continue_flag = 0;
        Image* h = head.get();
        if (h) fr.set_line(last_line_of_block(h));
        return false;
    }
    job.continue_flag = 0;
    Image* h = head.get();
    if (job.edit_mark) h = loop_head_by_walking_back(fr.line(), block_level, h);
    if (!h) return false;
    fr.set_line(h);
    return true;
}

// ---- For loops ---------------------------------------------------------------------------------

bool for_loop_begin(Value* const* args, bool mentions_step, ForLoop* st) {
    const char* name_text = args[0] ? text_of(args[0]) : nullptr;
    st->name = name_text ? name_text : "";
    const char* eq = args[1] ? text_of(args[1]) : nullptr;
    if (!eq || std::strcmp(eq, "=") != 0) {
        raise_error(304, "in For function");
        return false;
    }
    Image* where = nullptr;
    int index = 0;
    st->ref.clear();
    if (st->name.empty() || !lookup_variable(st->name.c_str(), &st->ref, false, &where, &index)) {
        raise_error(305, st->name.c_str(), "in For function");
        return false;
    }
    // The variable is looked up again on every pass; while the frame keeps its variables the
    // answer is the one found here.
    st->frame = current_frame();
    st->base = frame_base(st->frame);
    string_value(st->name.data(), st->name.size(), &st->name_value);
    st->remembered = where == st->frame;
    st->own_ref = st->remembered;
    st->index = index;
    st->checked = false;
    st->checked_layout = 0;
    st->ref_level = run().stack_level;
    st->ref_job = run().current_job;
    LoopBounds bounds = loop_bounds();
    st->limit = bounds.limit;
    st->step = mentions_step ? bounds.step : 1;
    st->counter = int_of(args[2]);
    Value v{};
    itok(&v, static_cast<int32_t>(st->counter));
    assign_through(&st->ref, &v);
    return true;
}

bool for_loop_goes_on(const ForLoop& st) { return st.step > 0 ? st.counter <= st.limit : st.counter >= st.limit; }

bool for_pass_end(ForLoop& st) {
    RunState& rs = run();
    Job& job = rs.job();
    if (rs.stop || job.break_flag) {
        job.break_flag = 0;
        return false;
    }
    job.continue_flag = 0;
    Image* frame = st.frame;
    bool same = st.remembered && current_frame() == frame && frame_base(frame) == st.base;
    // The frame layout epoch at the last pass whose comparison found the variable in its
    // place: while it, the frame and the base stay the same, the elements below the base are
    // the ones compared then, so the comparison is not repeated.
    if (same && !(st.checked && st.checked_layout == g_frame_layout_epoch)) {
        same = variable_still_at(frame, st.name_value, st.index);
        st.checked = same;
        st.checked_layout = g_frame_layout_epoch;
    }
    if (!same) {
        st.own_ref = false;
        if (!lookup_variable(st.name.c_str(), &st.ref)) {
            raise_error(306, st.name.c_str(), "in For function");
            return false;
        }
    }
    st.counter += st.step;
    if (st.counter > INT32_MAX || st.counter < INT32_MIN) return false;
    Value v{};
    itok(&v, static_cast<int32_t>(st.counter));
    // The variable's slot is at hand while the frame is still the current one at that level.
    Value* slot = st.own_ref && rs.stack_level == st.ref_level && rs.current_job == st.ref_job
                      ? own_variable_slot(frame, st.index)
                      : nullptr;
    if (slot) assign_variable(slot, &v);
    else assign_through(&st.ref, &v);
    return true;
}

void for_loop(FrameRun& fr, ForLoop& st, LineRef& head, bool has_block, int block_level, bool after_block) {
    Job& job = run().job();
    // The block under the head, found again only when the head or the lines changed.
    Image* found_for = nullptr;
    Image* found_block = nullptr;
    uint32_t found_epoch = 0;
    bool block_ran = after_block;
    for (;;) {
        if (!block_ran) {
            if (!for_loop_goes_on(st)) break;
            if (!spend_line_budget()) break;
            memory_check_inline(memory_stats().min_reserve_kb);
            if (has_block) {
                Image* h = head.get();
                if (!h || h != found_for || found_epoch != line_layout_epoch()) {
                    // (Taken before the search: lines it loads make the next pass search again.)
                    found_epoch = line_layout_epoch();
                    found_for = h;
                    found_block = h ? block_under(h) : nullptr;
                }
                Image* b = found_block;
                if (!b) break;
                fr.set_line(b);
                run_block(fr, block_level);
            }
        }
        block_ran = false;
        if (!for_pass_end(st)) break;
        Image* h = head.get();
        if (job.edit_mark) h = loop_head_by_walking_back(fr.line(), block_level, h);
        if (!h) return;
        if (h != head.im) head.set(h);   // (the head found by get() is set already)
        fr.set_line(h);
    }
    job.continue_flag = 0;
    if (Image* h = head.get()) fr.set_line(last_line_of_block(h));
}

// ---- keywords --------------------------------------------------------------------------------

namespace {

// The Else line that follows `cur` at indentation `level`, or none.
Image* else_after(Image* cur, int level) {
    Image* next = cur ? next_at_or_below(cur, level) : nullptr;
    return next && indent_of(next) == level && is_else_line(next) ? next : nullptr;
}

void run_else_block(FrameRun& fr, Image* else_line) {
    fr.set_line(else_line);
    if (Image* b = block_under(else_line)) {
        fr.set_line(b);
        run_block(fr, indent_of(b));
    }
}

void skip_if_block(FrameRun& fr, Image* if_line) {
    int level = indent_of(if_line);
    LineRef head;
    head.set(if_line);
    if (block_under(if_line)) fr.set_line(last_line_of_block(head.get()));
    if (Image* else_line = else_after(fr.line(), level)) run_else_block(fr, else_line);
}

}  // namespace

void run_if(const Value& cond) {
    FrameRun* fr = current_run();
    if (!fr) return;
    Image* if_line = fr->line();
    if (!if_line) return;
    if (!truthy(cond)) {
        skip_if_block(*fr, if_line);
        return;
    }
    int level = indent_of(if_line);
    if (Image* block = block_under(if_line)) {
        fr->set_line(block);
        run_block(*fr, indent_of(block));
        if (flags_end_block()) return;
    }
    if (Image* else_line = else_after(fr->line(), level)) fr->set_line(last_line_of_block(else_line));
}

namespace {

Value* kw_if(Value* const*) {
    Value cond{};
    keyword_take_value(&cond);
    run_if(cond);
    return nullptr;
}

Value* kw_else(Value* const*) {
    raise_error(302);
    return nullptr;
}

Value* kw_while(Value* const*) {
    FrameRun* fr = current_run();
    Job& job = run().job();
    Value cond{};
    keyword_take_value(&cond);
    if (!fr) return nullptr;
    Image* wl = fr->line();
    if (!wl) return nullptr;
    LineRef head;
    head.set(wl);
    Image* block = block_under(wl);
    if (!truthy(cond)) {
        if (block) fr->set_line(last_line_of_block(wl));
        job.break_flag = job.continue_flag = 0;
        return nullptr;
    }
    memory_check_inline(memory_stats().min_reserve_kb);
    // The check may have flushed and released the lines: the block is found again from the head.
    wl = head.get();
    if (!wl) return nullptr;
    block = block_under(wl);
    int block_level = block ? indent_of(block) : indent_of(wl) + 1;
    if (block) {
        fr->set_line(block);
        run_block(*fr, block_level);
    }
    if (while_after_pass(*fr, head, block_level)) job.repeat_line = 1;
    return nullptr;
}

bool line_mentions_step(const Image* line) {
    const char* t = text_line_of(line);
    for (; *t; ++t)
        if ((t[0] | 0x20) == 's' && (t[1] | 0x20) == 't' && (t[2] | 0x20) == 'e' && (t[3] | 0x20) == 'p') return true;
    return false;
}

Value* kw_for(Value* const* args) {
    FrameRun* fr = current_run();
    if (!fr) return nullptr;
    Image* fl = fr->line();
    if (!fl) return nullptr;
    ForLoop st;
    if (!for_loop_begin(args, line_mentions_step(fl), &st)) return nullptr;
    LineRef head;
    head.set(fl);
    Image* block = block_under(fl);
    int block_level = block ? indent_of(block) : indent_of(fl) + 1;
    for_loop(*fr, st, head, block != nullptr, block_level, false);
    return nullptr;
}

// Thru and Step take the value to their right (the values between them and the next keyword,
// with their operators applied: "Thru n + 1", "Step - 1").
Value* kw_thru(Value* const*) {
    Value v{};
    keyword_take_value(&v);
    loop_bounds().limit = int_of(&v);
    return nullptr;
}

Value* kw_step(Value* const*) {
    Value v{};
    keyword_take_value(&v);
    loop_bounds().step = int_of(&v);
    return nullptr;
}

Value* kw_to(Value* const*) {
    raise_error(303);
    return nullptr;
}

// The value in lower case as To:Lcs makes it (strings fold; numbers stay numbers).
void lower_text(const Value& v, Value* out) {
    out->clear();
    Value* r = lower_case_value(&v);
    if (r) copy_value(out, r);
}

// Case converts the value on its right: the arithmetic of the rest of the line is applied first
// ("Case (a) + 1" is the text of a + 1); comparisons and logical operators wait for its result,
// so that under a Switch without a selector "Case x > 3" matches when x, in lower case, is
// greater than 3.
Value* kw_case(Value* const*) {
    Value v{};
    keyword_take_first_value(&v);
    Value* out = builtin_result();
    lower_text(v, out);
    return is_null(out) ? nullptr : out;
}

Value* kw_switch(Value* const*) {
    FrameRun* fr = current_run();
    bool has_selector = keyword_has_values();
    Value selector{};
    if (has_selector) {
        Value v{};
        keyword_take_value(&v);
        lower_text(v, &selector);
    }
    if (!fr) return nullptr;
    Image* sw = fr->line();
    if (!sw) return nullptr;
    LineRef head;
    head.set(sw);
    int level = indent_of(sw);
    Image* first = block_under(sw);
    if (!first) return nullptr;
    int case_level = indent_of(first);
    LineRef at;
    at.set(first);
    while (Image* l = at.get()) {
        if (indent_of(l) <= level) break;
        if (indent_of(l) == case_level && (is_case_line(l) || is_else_line(l))) {
            bool match = false;
            if (is_else_line(l)) {
                match = true;
            } else {
                fr->set_line(l);
                Value cv{};
                execute_line(l, &cv);
                if (run().stop) return nullptr;
                if (has_selector) {
                    Value r{};
                    binary_operator(OP_EQ, &selector, &cv, &r);
                    match = !is_null(&r);
                } else {
                    match = !is_null(&cv);
                }
                l = at.get();
                if (!l) return nullptr;
            }
            if (match) {
                // Cases written one under the other share the block of the last of them.
                Image* last = l;
                for (Image* n = next_meaningful_line(last);
                     n && indent_of(n) == case_level && (is_case_line(n) || is_else_line(n)); n = next_meaningful_line(n))
                    last = n;
                if (Image* b = block_under(last)) {
                    fr->set_line(b);
                    run_block(*fr, indent_of(b));
                }
                break;
            }
        }
        Image* n = next_meaningful_line(l);
        if (!n) break;
        at.set(n);
    }
    if (flags_end_block()) return nullptr;
    if (Image* h = head.get()) fr->set_line(last_line_of_block(h));
    return nullptr;
}

Value* kw_return(Value* const*) {
    Value v{};
    keyword_take_value(&v);
    RunState& rs = run();
    // The job's return value keeps the result alive while the frame goes.
    fast_copy(&rs.job().trace_result, &v);
    rs.stop = 1;
    return nullptr;
}

Value* kw_break(Value* const*) {
    run().job().break_flag = 1;
    return nullptr;
}

Value* kw_continue(Value* const*) {
    run().job().continue_flag = 1;
    return nullptr;
}

Value* kw_true(Value* const*) { return result_int(1); }
Value* kw_false(Value* const*) { return nullptr; }
Value* kw_here(Value* const*) { return result_int(run().stack_level); }

bool begins_with_letter(const char* t) {
    return t && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
}

Value* kw_new(Value* const*) {
    EvalContext* c = current_eval();
    Element items[kMaxElements];
    int n = keyword_take_items(items, kMaxElements);
    Image* f = current_frame();
    if (!f) return nullptr;
    Job& job = run().job();
    for (int k = 0; k < n; ++k) {
        const Element& e = items[k];
        const char* word = text_of(&e.value);
        if (word && word[0] == '|' && !word[1]) break;
        if (!begins_with_letter(word)) continue;
        std::string name = word;
        // A New of an enclosing line's block would move that line's values: only at the top.
        if (!job.at_method_top || (c && c->line_base != frame_base(f))) {
            raise_error(747, name.c_str(), "is not at method top");
            break;
        }
        std::string cls = is_null(&e.label) ? "" : (text_of(&e.label) ? text_of(&e.label) : "");
        if (cls.empty() || !find_class_declaration_text(cls.c_str())) cls = "kelp";
        Image* s = create_object(2, T_STRUCT, nullptr, nullptr, "New");
        if (!s) break;
        s->count = 2;
        stoklong_plain(cls.c_str(), &s->elements[0].label);
        Value label{};
        string_value(name.data(), name.size(), &label);
        insert_variable(f, &label, &s->head);
        if (c) c->line_base = frame_base(f);
    }
    if (c && f->count > frame_base(f)) f->count = frame_base(f);
    return result_true();
}

}  // namespace

// ---- going on line by line -----------------------------------------------------------------

void go_on_line_by_line(Image* frame, GoOn from, const OpenBlock* blocks, size_t n) {
    FrameRunScope scope(frame);
    FrameRun& fr = scope.run;
    bool again = from == GoOn::RunLine;
    bool block_done = from == GoOn::AfterBlock;
    for (size_t k = 0; k < n; ++k) {
        const OpenBlock& b = blocks[k];
        // The rest of the block, as run_block goes on.
        if (!block_done && !flags_end_block()) {
            Image* cur = fr.line();
            if (cur && again) {
                run_block(fr, b.level);
            } else if (cur) {
                Image* next = next_at_or_below(cur, b.level);
                if (next && indent_of(next) == b.level) {
                    fr.set_line(next);
                    run_block(fr, b.level);
                }
            }
        }
        block_done = again = false;
        LineRef head;
        head.set_value(&b.head);
        // What the statement that holds the block does once its block ended.
        switch (b.kind) {
        case OpenBlockKind::Method:
            if (trace_hooks().trace_block_end) trace_hooks().trace_block_end();
            return;
        case OpenBlockKind::If:
            if (!flags_end_block())
                if (Image* h = head.get())
                    if (Image* else_line = else_after(fr.line(), indent_of(h))) fr.set_line(last_line_of_block(else_line));
            break;
        case OpenBlockKind::Else:
            break;
        case OpenBlockKind::Case:
            if (!flags_end_block())
                if (Image* h = head.get()) fr.set_line(last_line_of_block(h));
            break;
        case OpenBlockKind::While:
            again = while_after_pass(fr, head, b.level);
            break;
        case OpenBlockKind::For:
            if (b.loop) for_loop(fr, *b.loop, head, true, b.level, true);
            break;
        }
        // The statement's line ends.
        if (run().flags & RF_ERROR_PENDING) show_pending_error();
    }
}

bool is_keyword_new(BuiltinFn fn) { return fn == kw_new; }
bool is_keyword_for(BuiltinFn fn) { return fn == kw_for; }
bool is_keyword_if(BuiltinFn fn) { return fn == kw_if; }
bool is_keyword_while(BuiltinFn fn) { return fn == kw_while; }
bool is_keyword_switch(BuiltinFn fn) { return fn == kw_switch; }
bool is_keyword_step(BuiltinFn fn) { return fn == kw_step; }
bool is_keyword_thru_or_step(BuiltinFn fn) { return fn == kw_thru || fn == kw_step; }
bool keyword_reads_its_line(BuiltinFn fn) {
    return fn == kw_if || fn == kw_while || fn == kw_return || fn == kw_switch || fn == kw_case || fn == kw_for ||
           fn == kw_new || fn == kw_thru || fn == kw_step;
}
bool keyword_holds_nothing(BuiltinFn fn) { return fn == kw_if || fn == kw_while || fn == kw_for; }

bool reads_rest_of_line(const Element& token, const TokenExtra& x) {
    if (x.kind != TK_BUILTIN) return false;
    BuiltinFn fn = x.fn;
    return (fn == kw_if || fn == kw_while || fn == kw_return || fn == kw_switch || fn == kw_case) &&
           is_null(&token.label);
}
bool is_keyword_case(BuiltinFn fn) { return fn == kw_case; }
bool is_keyword_return(BuiltinFn fn) { return fn == kw_return; }
bool keyword_takes_one_value(BuiltinFn fn) { return fn == kw_if || fn == kw_while || fn == kw_return; }

const BuiltinEntry kKeywordBuiltins[] = {
    {nullptr, "false", kw_false, 0},    {nullptr, "for", kw_for, 3},        {nullptr, "step", kw_step, 0},
    {nullptr, "thru", kw_thru, 0},      {nullptr, "to", kw_to, 0},          {nullptr, "here", kw_here, 0},
    {nullptr, "if", kw_if, 0},          {nullptr, "else", kw_else, 0},      {nullptr, "new", kw_new, 0},
    {nullptr, "null", kw_false, 0},     {nullptr, "ok", kw_true, 0},        {nullptr, "return", kw_return, 0},
    {nullptr, "switch", kw_switch, 0},  {nullptr, "case", kw_case, 0},      {nullptr, "true", kw_true, 0},
    {nullptr, "while", kw_while, 0},    {nullptr, "continue", kw_continue, 0}, {nullptr, "break", kw_break, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
