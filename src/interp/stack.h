// The interpreter stack: one stack frame per running method, a structure of the elements
// "method" (the line the frame is executing), "from" (the caller's frame), the parameters, the
// locals declared with New, and the temporaries that lines push while they are evaluated.
//
// A frame's base (the index of its first temporary) is kept in the image's line-count field and
// its current line number in the line field. A variable reference is a Value of type 11 whose
// datum holds the job (low 16 bits) and the stack level of the frame (high 16 bits) and whose
// length byte is 33 + the element number (element index + 1).
#pragma once

#include <cstdint>
#include <cstring>

#include "object/builtins.h"
#include "interp/line_ref.h"
#include "base/value_copy.h"
#include "object/frames.h"
#include "object/image.h"

namespace kelp {

// Image flag of a frame that sees its caller's variables (Kelp:Do, brace groups, actions).
constexpr uint16_t kFrameSeesCaller = 0x40;
// The first element that can hold a variable ("method" and "from" come first).
constexpr int kFirstVariable = 2;
// The elements a new frame has room for before it grows ("method", "from", the parameters and
// the items its lines push).
constexpr int kFrameSlots = 8;


// Raises the stack level and pushes a new frame whose "method" is `line` (a line Value, may be
// null) and whose "from" is the current frame. Returns none when memory failed.
Image* push_frame(const Value* line);
// Pops the current frame: releases what the level opened, frees the frame, lowers the level,
// makes the caller's line current again and, unless `keep_stop` or an exit is requested, clears
// the stop flag. `pushed_from`, when given, is the frame that was running when the frame was
// pushed (see frame_caller_known).
void pop_frame(bool keep_stop = false, Image* pushed_from = nullptr);
// A compiled method's frame can wait on the C++ stack until something could see it (see
// compiled_method.cpp). begin_local_frame raises the level and fills the local frame as
// push_frame fills a frame, but the job's running frame stays the caller's; local_frame_seen
// turns it into the frame push_frame would have made, now the job's running frame (none when
// memory failed); end_local_frame, for one that was never seen, ends as pop_frame ends, its
// blocks passed through the allocator as those of a frame made and freed.
struct LocalFrame {
    Image image;
    Element elements[kFrameSlots];
};
void begin_local_frame(LocalFrame& local, const Value* line);
// begin_local_frame in two: the frame filled (the caller's values can still be taken, their
// references followed), then the level raised.
void init_local_frame(LocalFrame& local, const Value* line);
void enter_local_frame();
Image* local_frame_seen(LocalFrame& local);
void end_local_frame(LocalFrame& local);
// Releases what was opened at `level` or above: windows, events, data files, class files.
void release_level(int level);
// The hooks of start-up and reset.
void push_first_frame();
void pop_all_frames(int job);

// ---- variables ------------------------------------------------------------------------------
// Looks a name up in the current frame (from the base down to the first variable), then in the
// callers while the frame sees its caller's variables (or `callers` asks for it). Fills a
// variable reference. `where` receives the frame and index when given.
bool lookup_variable(const char* name, Value* ref, bool callers = false, Image** where = nullptr, int* index = nullptr);
// Whether a lookup of the short name Value `name` (a string of up to seven characters) in frame
// f alone would find element `index`: its label is that name and no variable between it and
// the base has the name too. (A faster answer for a remembered position; false means "ask the
// lookup".)
// Inline: the evaluator asks it for every variable token of a frame it meets the first time.
bool later_label_names(const Value& later, const Value& name);   // label_is for the name
// Whether a frame element's label is the variable name (as lookup_variable compares them).
bool label_names(const Value& label, const char* name);
inline bool variable_still_at(const Image* f, const Value& name, int index) {
    if (!f || !f->elements || index < kFirstVariable) return false;
    uint8_t n = name.len();
    if (n < 2 || n > 8 || (name.type() != T_STRING && name.type() != T_LSTRING)) return false;
    int base = static_cast<uint16_t>(f->line_count());   // frame_base
    if (base > f->count) base = f->count;
    if (index >= base || index + 34 > 255) return false;
    const Value& at = f->elements[index].label;
    uint64_t a, b;
    std::memcpy(&a, at.b, 8);
    std::memcpy(&b, name.b, 8);
    if (a != b || at.b[8] != n || ((at.b[9] ^ name.b[9]) & 0x3F) != 0) return false;
    for (int k = index + 1; k < base; ++k) {
        const Value& later = f->elements[k].label;
        if (later.len() != n) continue;
        // An inline name whose first letter differs (case aside) is another name: the
        // comparison of label_is would stop at that letter.
        uint8_t t = later.type();
        if ((t == T_STRING || t == T_LSTRING) && ((later.b[0] ^ name.b[0]) & 0xDF) != 0) continue;
        if (later_label_names(later, name)) return false;
    }
    return true;
}

// Adds a local (or parameter) named `name` holding v at the frame base, below the temporaries;
// the base moves above it. Returns its index, or -1.
int insert_variable(Image* f, const Value* name, const Value* v);


// ---- edits under a running method --------------------------------------------------------------
// Every frame of both jobs whose current line belongs to `text` and has a line number of at
// least `line` gets n added to its line number; the job's edit mark becomes its stack level
// unless a lower one is set.
void shift_frames(const Value* text, int line, int n);
// Whether a frame of either job executes a line of `text`.
bool text_executing(const Value* text);
// The job (1 or 2) one of whose frames has `line` as its current line, or 0.
int current_line_job(const Value* line);
// Whether two line Values name lines of the same text.
bool same_text(const Value* a, const Value* b);

// ---- built-ins ---------------------------------------------------------------------------------
// Kelp:StackTop, Kelp:StackLevel, Kelp:StackVars, Kelp:WinTop.
extern const BuiltinEntry kStackBuiltins[];

// For tests, after every block was released.
void forget_stack_state();

}  // namespace kelp
