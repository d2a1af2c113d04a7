// The interpreter stack: frames, variables and variable references.
#include "interp/stack.h"

#include <cstddef>
#include <cstring>

#include "base/errors.h"
#include "interp/compiled_method.h"
#include "interp/events.h"
#include "interp/tracing.h"
#include "interp/method_lookup.h"
#include "base/run_state.h"
#include "base/value_copy.h"
#include "object/words.h"
#include "base/memory.h"
#include "base/memory_check.h"
#include "object/dropped_objects.h"
#include "object/structure.h"
#include "object/value_access.h"
#include "base/ui_port.h"
#include "store/program_files.h"
#include "store/record_file.h"

namespace kelp {

namespace {


Value label_value(const char* text) {
    Value v{};
    stoklong_plain(text, &v);
    return v;
}

// Whether a frame element's label is the name (n characters).
bool label_is(const Value& label, const char* name, size_t n) {
    // A label's length counts its closing zero, so "from" has length 5. Comparing lengths first
    // rejects most other names without fetching their text.
    if (label.len() != n + 1) return false;
    // Up to 8 bytes, zero included, a string's text lies in the Value itself; text_of is asked for
    // the rest.
    const char* t = (label.len() <= 8 && (label.type() == T_STRING || label.type() == T_LSTRING))
                        ? label.inline_text()
                        : text_of(&label);
    return t && name_equal(t, name);
}



void free_frame(Image* f) { free_frame_image(f); }

}  // namespace

TraceHooks& trace_hooks() {
    static TraceHooks hooks;
    return hooks;
}

// The attention flag follows the hook: a null hook removes both. The hook is stored before the
// flag is raised, so whoever answers the flag finds it.
void set_trace_line(void (*hook)(Image* line)) {
    trace_hooks().trace_line = hook;
    if (hook) host::raise_attention(host::ATTN_TRACE);
    else host::clear_attention(host::ATTN_TRACE);
}









Image* push_frame(const Value* line) {
    RunState& rs = run();
    // Read before set_job_frame below makes the new frame the current one.
    Image* caller = current_frame();
    Image* f = create_frame_image(kFrameSlots, "Stack");
    if (!f) return nullptr;
    // Raised only once the image exists, so a failed push leaves the level as it was.
    ++rs.stack_level;
    f->iflags |= IF_FRAME;
    // Short names: inline strings, made once.
    static const Value method = label_value("method"), from = label_value("from");
    fast_copy(&f->elements[0].label, &method);
    fast_copy(&f->elements[0].value, line);
    fast_copy(&f->elements[1].label, &from);
    if (caller) fast_copy(&f->elements[1].value, &caller->head);
    f->count = 2;
    // Repeats the line number held in the "method" element; shift_frames updates the two together,
    // and any other code that moves the line has to do the same.
    f->line_field = line ? line->elem() : 0;
    // Base 2 equals kFirstVariable: the frame has no variables yet, and whatever is pushed next
    // counts as a temporary until insert_variable moves the base.
    set_frame_base(f, 2);
    set_job_frame(rs.current_job, f);
    rs.job().at_method_top = 1;
    return f;
}

void release_level(int level) {
    ui().close_windows(level);
    remove_events_from_level(level);
    // A negative level is taken as 0, because the cast alone would turn -1 into 65535.
    leave_file_level(static_cast<uint16_t>(level < 0 ? 0 : level));
    leave_class_file_level(level);
}

namespace {
// The end of a pop, once the frame is gone: the level lowered, the memory check, the edit mark
// and the stop flag.
void frame_gone(bool keep_stop) {
    RunState& rs = run();
    // The level is unsigned 16-bit; without the test, lowering 0 would wrap to 65535.
    if (rs.stack_level > 0) --rs.stack_level;
    memory_check_inline(memory_stats().min_reserve_kb);
    Job& j = rs.job();
    // An edit mark of 5 lasts while the level is 5 or more and is dropped on reaching 4. Zero
    // means that no mark is set.
    if (j.edit_mark && rs.stack_level < j.edit_mark) j.edit_mark = 0;
    if (!keep_stop && !rs.exit_requested()) rs.stop = 0;
}
}  // namespace

// The order matters: what the level opened is released while the level still has its old number,
// the job is pointed at the caller before the frame is freed, and dropped objects are collected
// last, when the frame no longer holds them.
void pop_frame(bool keep_stop, Image* pushed_from) {
    RunState& rs = run();
    Image* f = current_frame();
    if (!f) return;
    release_level(rs.stack_level);
    // The frame passed by the caller can spare a search; when it gives no answer, the frame's own
    // "from" is followed.
    Image* caller = frame_caller_known(f, pushed_from);
    if (!caller) caller = frame_caller(f);
    set_job_frame(rs.current_job, caller);
    // The objects the frame's parameters and locals named may now be held by nothing.
    int base = frame_base(f);
    // The base is kept apart from the count, so it is cut to the count before it serves as a loop
    // limit.
    if (base > f->count) base = f->count;
    for (int k = kFirstVariable; k < base; ++k) note_dropped_object(&f->elements[k].value);
    free_frame(f);
    frame_gone(keep_stop);
    collect_dropped_objects();
}

void init_local_frame(LocalFrame& local, const Value* line) {
    // What every local frame starts as ("method" and "from" with their labels), copied whole.
    static const LocalFrame kStart = [] {
        LocalFrame t;
        std::memset(&t, 0, sizeof t);
        t.image.capacity = kFrameSlots;
        t.image.head.set_len(32);
        t.image.head.set_tf(static_cast<uint8_t>(T_STRUCT | F_HEAD));
        t.image.iflags = IF_FRAME | IF_FIRST;
        t.image.count = 2;
        set_frame_base(&t.image, 2);
        Value method = label_value("method"), from = label_value("from");
        fast_copy(&t.elements[0].label, &method);
        fast_copy(&t.elements[1].label, &from);
        return t;
    }();
    // Copies the image and the first two elements only. The other six slots keep whatever was on
    // the C++ stack, so nothing may read past count.
    std::memcpy(static_cast<void*>(&local), &kStart, offsetof(LocalFrame, elements) + 2 * sizeof(Element));
    Image& f = local.image;
    // The pointers have to be set for each frame, since the shared start image cannot know where
    // this one lies.
    f.elements = local.elements;
    f.first_line = &f;
    fast_copy(&local.elements[0].value, line);
    if (Image* caller = current_frame()) fast_copy(&local.elements[1].value, &caller->head);
    f.line_field = line ? line->elem() : 0;
}

void enter_local_frame() {
    RunState& rs = run();
    // current_frame() still gives the caller after this, although the level is already one higher.
    // Code that pairs the two must allow for that until local_frame_seen runs.
    ++rs.stack_level;
    rs.job().at_method_top = 1;
}

void begin_local_frame(LocalFrame& local, const Value* line) {
    init_local_frame(local, line);
    enter_local_frame();
}

// The level is not raised here, because enter_local_frame has done so. If no image can be made,
// nothing has changed and the local frame remains as it was.
Image* local_frame_seen(LocalFrame& local) {
    Image* f = create_frame_image(kFrameSlots, "Stack");
    if (!f) return nullptr;
    const Image& l = local.image;
    // Only these two flags are carried over; IF_FIRST, which the local image starts with, is not.
    f->iflags |= static_cast<uint16_t>(IF_FRAME | (l.iflags & (kFrameSeesCaller | IF_CHANGED)));
    std::memcpy(f->elements, l.elements, sizeof(Element) * l.count);
    f->count = l.count;
    f->line_field = l.line_field;
    // Keeps the line between variables and temporaries where it was, so parameters added to the
    // local frame are still found by name.
    set_frame_base(f, frame_base(&l));
    set_job_frame(run().current_job, f);
    return f;
}

void end_local_frame(LocalFrame& local) {
    // Nothing was opened at its level (what opens windows, events and files is a call, which
    // makes the frame seen), so there is nothing to release; the job's running frame stayed the
    // caller's.
    const Image& l = local.image;
    int base = frame_base(&l);
    if (base > l.count) base = l.count;
    // The same objects pop_frame would note. They are only noted here; the collection comes at the
    // end, after the level is lowered.
    for (int k = kFirstVariable; k < base; ++k) note_dropped_object(&l.elements[k].value);
    // Where pop_frame frees the frame: its two blocks through the allocator.
    if (!pass_frame_image(kFrameSlots))
        if (Image* f = create_frame_image(kFrameSlots, "Stack")) {
            // Marked as push_frame marks its frames, so that the image is freed as one of them.
            f->iflags |= IF_FRAME;
            free_frame_image(f);
        }
    frame_gone(false);
    collect_dropped_objects();
}

void push_first_frame() { push_frame(nullptr); }

// Empties one job's stack without making each caller current in turn. It does not call
// release_level, so windows, events and files opened by the levels are not closed here.
void pop_all_frames(int job) {
    RunState& rs = run();
    if (job < 0 || job > 1) return;
    Image* f = stack_top_frame(job);
    // The running job's level is kept in the run state, the other job's in its own record; the
    // loop must lower the right one.
    uint16_t& level = (job == rs.current_job) ? rs.stack_level : rs.jobs[job].stack_level;
    while (f) {
        // Read before the frame is freed, since the link to the caller is stored in the frame.
        Image* caller = frame_caller(f);
        free_frame(f);
        f = caller;
        if (level > 0) --level;
    }
    set_job_frame(job, nullptr);
    // A Break or Continue left set outside any loop ends with the job's stack.
    Job& j = rs.jobs[job];
    j.edit_mark = 0;
    j.break_flag = j.continue_flag = j.repeat_line = 0;
}







bool lookup_variable(const char* name, Value* ref, bool callers, Image** where, int* index) {
    // A name that is empty or begins with a digit is never a variable, so numbers are turned away
    // before any frame is searched.
    if (!name || !*name || (name[0] >= '0' && name[0] <= '9')) return false;
    size_t n = std::strlen(name);
    RunState& rs = run();
    Image* f = current_frame();
    int level = rs.stack_level;
    bool first = true;
    while (f) {
        int base = frame_base(f);
        if (base > f->count) base = f->count;
        // Searching downwards makes the variable added last win when a frame holds the same name
        // twice.
        for (int k = base - 1; k >= kFirstVariable; --k) {
            if (!label_is(f->elements[k].label, name, n)) continue;
            // A reference stores 33 plus the element number in one byte, that is k + 34. Index 221
            // gives 255 and still fits; 222 would not. The search ends here instead of going on to
            // a caller's variable of the same name.
            if (k + 34 > 255) return false;   // beyond what a reference can name
            if (ref) make_variable_reference(rs.current_job, level, k, ref);
            if (where) *where = f;
            if (index) *index = k;
            return true;
        }
        // `callers` opens only the step out of the first frame. From there on each frame's own
        // flag decides, so a caller without the flag is searched but not passed.
        if (!(f->iflags & kFrameSeesCaller) && !(callers && first)) break;
        first = false;
        f = frame_caller(f);
        // Lowered in step with the frame, because the reference names its frame by level.
        --level;
    }
    return false;
}

bool later_label_names(const Value& later, const Value& name) {
    // The length less one drops the closing zero. The name has to be an inline string, which
    // variable_still_at has checked before it asks.
    return label_is(later, name.inline_text(), name.len() - 1u);
}

bool label_names(const Value& label, const char* name) { return name && label_is(label, name, std::strlen(name)); }

int insert_variable(Image* f, const Value* name, const Value* v) {
    if (!f) return -1;
    int base = frame_base(f);
    if (base > f->count) base = f->count;
    // The same limit as in lookup_variable: a variable at index 222 or above could not be referred
    // to, so it is refused before anything is moved.
    if (base + 34 > 255) {
        raise_error(334, "256", "elements in structure or line");
        return -1;
    }
    if (f->count >= f->capacity) {
        int wanted = f->capacity + 8;
        // Growth goes by 8 slots but stops at kMaxElements while there is still room below it.
        if (f->count < kMaxElements && wanted > kMaxElements) wanted = kMaxElements;
        if (!grow_image(f, wanted)) return -1;
    }
    // The temporaries move up one slot. With base 3 and count 5, elements 3 and 4 go to 4 and 5,
    // the variable takes index 3, and base and count become 4 and 6. Indexes of temporaries taken
    // before the call are then one too low.
    std::memmove(&f->elements[base + 1], &f->elements[base], sizeof(Element) * static_cast<size_t>(f->count - base));
    Element& e = f->elements[base];
    // The slot still holds the bytes of the temporary that has just moved up, so it is cleared
    // before the copies.
    std::memset(&e, 0, sizeof e);
    copy_value(&e.label, name);
    copy_value(&e.value, v);
    ++f->count;
    set_frame_base(f, static_cast<uint16_t>(base + 1));
    mark_changed(f);
    return base;
}

// ---- edits under a running method ------------------------------------------------------------

bool same_text(const Value* a, const Value* b) {
    if (!a || !b || a->type() != T_TEXT || b->type() != T_TEXT) return false;
    // One line held in memory is enough to choose this test. Both texts must have a first line, so
    // two texts without one do not count as the same.
    if (a->memlink() || b->memlink()) {
        // Lines held only in memory: the texts are the same when their first lines are.
        Image* la = text_object_of(a);
        Image* lb = text_object_of(b);
        return la && lb && la->first_line && la->first_line == lb->first_line;
    }
    return a->datum() == b->datum() && a->file() == b->file();
}

void shift_frames(const Value* text, int line, int n) {
    RunState& rs = run();
    for (int job = 0; job < 2; ++job) {
        if (!rs.jobs[job].exists) continue;
        bool shifted = false;
        for (Image* f = stack_top_frame(job); f; f = frame_caller(f)) {
            Value* cur = f->count > 0 ? &f->elements[0].value : nullptr;
            if (!cur || !same_text(cur, text) || cur->elem() < line) continue;
            int moved = cur->elem() + n;
            cur->set_elem(static_cast<uint16_t>(moved < 0 ? 0 : moved));
            f->line_field = cur->elem();
            mark_changed(f);
            shifted = true;
        }
        if (shifted) {
            // The job's top level is used, whichever of its frames was shifted. Keeping the lowest
            // mark lets frame_gone drop it only when the stack falls below the earliest edit.
            uint32_t level = job_stack_level(job);
            Job& j = rs.jobs[job];
            if (!j.edit_mark || level < j.edit_mark) j.edit_mark = level;
        }
    }
    line_images_changed();
}

bool text_executing(const Value* text) {
    for (int job = 0; job < 2; ++job) {
        if (!run().jobs[job].exists) continue;
        for (Image* f = stack_top_frame(job); f; f = frame_caller(f))
            if (f->count > 0 && same_text(&f->elements[0].value, text)) return true;
    }
    return false;
}

int current_line_job(const Value* line) {
    // The answer is the job's index plus one, which leaves 0 free for "none". Job 0 is looked at
    // first, so it wins when both jobs are on the line.
    if (!line) return 0;
    for (int job = 0; job < 2; ++job) {
        if (!run().jobs[job].exists) continue;
        for (Image* f = stack_top_frame(job); f; f = frame_caller(f))
            if (f->count > 0 && same_text(&f->elements[0].value, line) && f->elements[0].value.elem() == line->elem())
                return job + 1;
    }
    return 0;
}

// ---- built-ins ---------------------------------------------------------------------------------

namespace {

// From the debugger job, the program's frame and window where it stopped.
bool from_debugger() { return run().current_job == 1; }

Value* kelp_stacktop(Value* const*) {
    Value* out = builtin_result();
    // The debugger's own frame would be of no use to it, so it gets the frame recorded for job 0.
    if (from_debugger()) copy_value(out, &run().jobs[0].trace_frame);
    else if (Image* f = current_frame()) copy_value(out, &f->head);
    else out->clear();
    return is_null(out) ? nullptr : out;
}

Value* kelp_stacklevel(Value* const*) {
    // For the debugger this is the level of the stopped program, not that of the debugger's own
    // stack.
    return result_int(from_debugger() ? job_stack_level(0) : run().stack_level);
}

Value* kelp_wintop(Value* const*) {
    Value* out = builtin_result();
    copy_value(out, from_debugger() ? &run().jobs[0].trace_window : &run().job().current_window);
    return is_null(out) ? nullptr : out;
}

Value* kelp_stackvars(Value* const*) {
    Image* f = nullptr;
    if (from_debugger()) f = object_of(&run().jobs[0].trace_frame);
    else f = current_frame();
    if (!f) return nullptr;
    int base = frame_base(f);
    if (base > f->count) base = f->count;
    int vars = base > kFirstVariable ? base - kFirstVariable : 0;
    // Three elements besides the variables: the "kelp" label in front, "mem:ptr" and "win:ptr" at
    // the end. A base of 5 gives three variables and room for 6 elements.
    Image* s = create_object(vars + 3, T_STRUCT, nullptr, nullptr, "Stackvars");
    if (!s) return nullptr;
    Value kelp = label_value("kelp");
    copy_value(&s->elements[0].label, &kelp);
    int n = 1;
    // Stops at the base, so temporaries of the line being evaluated are left out.
    for (int k = kFirstVariable; k < base; ++k, ++n) {
        copy_value(&s->elements[n].label, &f->elements[k].label);
        copy_value(&s->elements[n].value, &f->elements[k].value);
    }
    Value mem = label_value("mem:ptr"), win = label_value("win:ptr");
    copy_value(&s->elements[n].label, &mem);
    BuiltinFn global = nullptr;
    Value* const none[kMaxBuiltinArgs] = {};
    // The built-in is looked up by name and called with every argument null. If it is not found,
    // the element keeps its label and gets no value.
    if (find_builtin("mem", "ptr", &global, nullptr) && global) copy_value(&s->elements[n].value, global(none));
    ++n;
    copy_value(&s->elements[n].label, &win);
    copy_value(&s->elements[n].value, from_debugger() ? &run().jobs[0].trace_window : &run().job().current_window);
    ++n;
    // The elements were written by index, so the count is set once all of them are in place.
    s->count = static_cast<uint16_t>(n);
    Value* out = builtin_result();
    copy_value(out, &s->head);
    return out;
}

}  // namespace

// Names are in lower case because lookups compare them with folded ones. The row of nulls ends the
// table and must stay last.
const BuiltinEntry kStackBuiltins[] = {
    {"kelp", "stacktop", kelp_stacktop, 0},
    {"kelp", "stacklevel", kelp_stacklevel, 0},
    {"kelp", "stackvars", kelp_stackvars, 0},
    {"kelp", "wintop", kelp_wintop, 0},
    {nullptr, nullptr, nullptr, 0},
};

void forget_stack_state() {
    forget_frames();
    // (The forms are keyed by the texts' handles, which the next test's memory gives out again.)
    forget_compiled_methods();
}

}  // namespace kelp
