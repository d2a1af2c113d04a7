// Stack frames as the object model holds them: the running frame of each job, callers, lines,
// and the slots that variable references name.
#include "object/frames.h"

#include "base/run_state.h"
#include "base/value_copy.h"
#include "base/memory.h"
#include "object/dropped_objects.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp {

namespace {

// The running frame of each job. Frames stay in memory while they run (the flush keeps them),
// so the image pointers stay valid; the job's stack-top Value is the form that survives a flush.
Image* g_frame[2] = {nullptr, nullptr};

Image* frame_of_value(const Value* v) {
    if (!v || is_null(v)) return nullptr;
    if (v->memlink()) {
        auto* block = static_cast<Value*>(handle_block(v->datum()));
        return block ? image_of(block) : nullptr;
    }
    return object_of(v);
}

}  // namespace

Image* current_frame() { return g_frame[run().current_job]; }

uint16_t frame_base(const Image* f) { return f ? static_cast<uint16_t>(f->line_count()) : 0; }

void set_frame_base(Image* f, uint16_t base) {
    if (f) f->set_line_count(base);
}

Image* frame_caller(Image* f) {
    if (!f || f->count < 2 || !f->elements) return nullptr;
    return frame_of_value(&f->elements[1].value);
}

uint16_t job_stack_level(int job) {
    if (job == run().current_job) return run().stack_level;
    return run().jobs[job].stack_level;
}

Image* stack_top_frame(int job) { return (job == 0 || job == 1) ? g_frame[job] : nullptr; }

Image* job_frame(int job) {
    if (job < 0 || job > 1 || !run().jobs[job].exists) return nullptr;
    return g_frame[job];
}

const Value* frame_line(Image* f) { return (f && f->count > 0) ? &f->elements[0].value : nullptr; }

void set_frame_line(Image* f, const Value* line) {
    if (!f || f->count < 1) return;
    fast_copy(&f->elements[0].value, line);
    f->line_field = line ? line->elem() : 0;
}

void set_job_frame(int job, Image* f) {
    g_frame[job] = f;
    if (f) fast_copy(&run().jobs[job].stack_top, &f->head);
    else run().jobs[job].stack_top.clear();
}

void reload_running_frame() {
    RunState& rs = run();
    g_frame[rs.current_job] = frame_of_value(&rs.job().stack_top);
    note_lines_renumbered();
}

void set_running_frame(Image* frame, const Value*) {
    // While the stacks are written (none) the line images may go; afterwards the frame is the
    // running one again and its lines are found again from their Values.
    if (frame) g_frame[run().current_job] = frame;
    note_lines_renumbered();
}

void make_variable_reference(int job, int level, int index, Value* ref) {
    ref->clear();
    ref->set_datum(static_cast<uint32_t>(job & 0xFFFF) | (static_cast<uint32_t>(level & 0xFFFF) << 16));
    ref->set_len(static_cast<uint8_t>(34 + index > 255 ? 255 : 34 + index));
    ref->set_tf(T_VARREF);
}

Image* variable_frame(const Value* ref, int* index) {
    if (!ref || ref->type() != T_VARREF || ref->len() < 34) return nullptr;
    int job = static_cast<int>(ref->datum() & 0xFFFF);
    int level = static_cast<int>(ref->datum() >> 16);
    if (job < 0 || job > 1 || !run().jobs[job].exists) return nullptr;
    Image* f = g_frame[job];
    int at = job_stack_level(job);
    while (f && at > level) {
        f = frame_caller(f);
        --at;
    }
    if (!f || at != level) return nullptr;
    int k = ref->len() - 34;
    if (k >= f->count || !f->elements) return nullptr;
    if (index) *index = k;
    return f;
}

const Value* frame_slot_named(const Value& ref, const Image* f, int level) {
    if (ref.type() != T_VARREF || ref.len() < 34 || !f || !f->elements) return nullptr;
    const RunState& rs = run();
    uint32_t d = ref.datum();
    int job = static_cast<int>(d & 0xFFFF);
    if (job != rs.current_job || static_cast<int>(d >> 16) != level || !rs.jobs[job].exists) return nullptr;
    int k = ref.len() - 34;
    return k < f->count ? &f->elements[k].value : nullptr;
}

Value* variable_slot(const Value* ref) {
    int k = 0;
    Image* f = variable_frame(ref, &k);
    return f ? &f->elements[k].value : nullptr;
}

bool grow_frame_and_push(Image* f, const Value* v, const Value* label, uint8_t flags, uint8_t column) {
    if (!f) return false;
    if (f->count >= f->capacity) {
        int wanted = f->capacity + 8;
        if (f->count < kMaxElements && wanted > kMaxElements) wanted = kMaxElements;
        if (!grow_image(f, wanted)) return false;
    }
    return push_element(f, v, label, flags, column);   // there is room now
}

void forget_frames() {
    g_frame[0] = g_frame[1] = nullptr;
    forget_dropped_objects();
}

}  // namespace kelp
