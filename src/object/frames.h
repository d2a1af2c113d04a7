// Stack frames as the object model holds them. A frame is a structure of the elements "method"
// (the line the frame is executing), "from" (the caller's frame), the parameters, the locals and
// the temporaries; its base (the index of its first temporary) is kept in the image's line-count
// field and its current line number in the line field. A variable reference is a Value of type
// 11 whose datum holds the job (low 16 bits) and the stack level of the frame (high 16 bits) and
// whose length byte is 33 + the element number (element index + 1).
//
// The interpreter pushes and pops frames (interp/stack.h); the object model reads them here to
// resolve variable references and to write the stacks in a flush.
#pragma once

#include <cstdint>

#include "base/value_copy.h"
#include "object/image.h"

namespace kelp {

// ---- frames -------------------------------------------------------------------------------
Image* current_frame();
uint16_t frame_base(const Image* f);
void set_frame_base(Image* f, uint16_t base);
// The caller's frame (the value of element 1), or none.
Image* frame_caller(Image* f);
// The caller's frame of f when it is `pushed_from` and f's "from" still names it by its memory
// link (a live image's head holds its own handle): found without resolving the link. None
// means "resolve it" (frame_caller).
inline Image* frame_caller_known(const Image* f, Image* pushed_from) {
    if (!pushed_from || !f || f->count < 2 || !f->elements) return nullptr;
    const Value& from = f->elements[1].value;
    if (!from.memlink() || !pushed_from->head.memlink() || from.datum() != pushed_from->head.datum()) return nullptr;
    return pushed_from;
}
// The running frame of job `job` as it stands (none for another slot), and the one a push or a
// pop makes it.
Image* stack_top_frame(int job);
void set_job_frame(int job, Image* f);
// After the flush has rewritten the stacks: the running frame and line come from the job's
// stack-top Value again.
void reload_running_frame();
// The same with the frame the flush loaded (none while the stacks are being written: the line
// images may go meanwhile, and are found again from their Values afterwards).
void set_running_frame(Image* frame, const Value* method);

// ---- values on the frame ---------------------------------------------------------------------
// Appends an element (growing the frame by eight); false when the frame is full (error 334).
// Inline while the frame has room; growing goes through grow_frame_and_push.
bool grow_frame_and_push(Image* f, const Value* v, const Value* label, uint8_t flags, uint8_t column);
inline bool push_element(Image* f, const Value* v, const Value* label, uint8_t flags, uint8_t column = 0) {
    if (!f || f->count >= f->capacity) return grow_frame_and_push(f, v, label, flags, column);
    Element& e = f->elements[f->count];
    fast_copy(&e.value, v);
    fast_copy(&e.label, label);
    e.column = column;
    e.flags = flags;
    ++f->count;
    return true;
}


// ---- the current line ---------------------------------------------------------------------
// The line the current frame executes, as its Value (the frame's "method").
const Value* frame_line(Image* f);
void set_frame_line(Image* f, const Value* line);

// ---- variable references ----------------------------------------------------------------
void make_variable_reference(int job, int level, int index, Value* ref);
// The frame and element a variable reference names, or none when the frame no longer exists.
Image* variable_frame(const Value* ref, int* index);
// The element of frame f, the current job's frame at stack level `level`, that the variable
// reference `ref` names; none when it names anything else.
const Value* frame_slot_named(const Value& ref, const Image* f, int level);
// The slot of the variable (the element's value), or none.
Value* variable_slot(const Value* ref);

// ---- per job state -----------------------------------------------------------------------------
// The stack level of a job (the current job's is the run state's).
uint16_t job_stack_level(int job);
Image* job_frame(int job);

// For tests, after every block was released.
void forget_frames();

}  // namespace kelp
