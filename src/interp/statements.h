// Blocks by indentation and the statements that steer them.
//
// A method body is the block after its header; the lines indented under a statement line are its
// block. Empty lines and comment lines neither belong to a block nor end one: they are passed
// over wherever the next line is looked for.
#pragma once

#include <cstdint>
#include <string>

#include "object/builtins.h"
#include "interp/line_ref.h"
#include "interp/prepared_line.h"
#include "object/image.h"
#include "object/structure.h"

namespace kelp {

// The run of one frame: its current line is the frame's "method" element.
struct FrameRun {
    Image* frame = nullptr;
    Image* line_im = nullptr;     // cached image of the current line
    uint32_t epoch = 0;
    FrameRun* outer = nullptr;
    Image* line();
    void set_line(Image* l);
};
FrameRun* current_run();

// Scope of a frame run (pushes it as the current run, pops it at the end).
struct FrameRunScope {
    FrameRun run;
    explicit FrameRunScope(Image* frame);
    ~FrameRunScope();
    FrameRunScope(const FrameRunScope&) = delete;
    FrameRunScope& operator=(const FrameRunScope&) = delete;
};

// Whether a line holds nothing to execute (empty, or a comment line).
bool line_is_blank(const Image* line);
// The next line after `line` that is not blank.
Image* next_meaningful_line(Image* line);
// The first line of the block under `line` (the next meaningful line when it is indented more
// deeply), or none.
Image* block_under(Image* line);
// The last line that belongs to the block under `head` (head itself when it has none).
Image* last_line_of_block(Image* head);

// The trace hook before `line`, at a line boundary of either run: the line the frame is at
// afterwards (another one when the hook moved the frame's line).
Image* trace_before_line(Image* line);
// The compiled run leaves for the walk at `line` after its trace hook ran there: the walk's
// first boundary, at that line, does not call the hook again.
void trace_stop_had(Image* line);

// Executes one line: the pending error and the trace hook first (not for a New line), the
// evaluation, and the pending error after it.
void execute_line(Image* line, Value* result, bool exempt_lone_value = false);
// The lines being executed, for the error routine: the innermost one is shown to it when it
// reports (its executing-line source), and the texts are copied before the lines they are read
// from change or go (the object model's text_changing).
void fill_executing_line();
void copy_executing_texts();
// The executing line of a compiled run, for the error routine: begun once per run (the texts
// live with the compiled form), its text and number set at every line, ended with the run.
struct CompiledLine {
    const char* text = nullptr;
    const char* header = nullptr;
    int number = 0;
    uint16_t file = 0;
};
CompiledLine* begin_compiled_lines(const char* header, uint16_t file);
void end_compiled_lines();
size_t executing_line_depth();
// Spends one line of a bounded run's budget; false (and the run ended as by Kelp:Exit) when
// none is left. Without a budget it does nothing.
bool spend_line_budget();
// Executes the block at indentation `level` whose first line is the current line of the run.
void run_block(FrameRun& fr, int level);
// Executes the current line of the run as the only line of its block (with the lines indented
// under it as its block); a While on it runs until it ends.
void run_one_line(FrameRun& fr, Value* result, bool exempt_lone_value);
// Runs the body of a method (the block after the header `header`) in the current frame.
void run_method_body(Image* header);

// ---- loops, for For and While and for a compiled run that goes on line by line ----------------
// The state of a For loop between its passes.
struct ForLoop {
    std::string name;
    Value name_value{};
    Value ref{};              // the loop variable
    int index = 0;            // its element, while `remembered` (found in the loop's frame)
    bool remembered = false;
    bool own_ref = false;
    bool checked = false;
    uint32_t checked_layout = 0;
    uint16_t base = 0;
    Image* frame = nullptr;
    int ref_level = 0, ref_job = 0;
    int64_t counter = 0, limit = 0, step = 1;
};
// What For does with its arguments before the first pass (304, 305; the variable set to the
// start); false when the loop does not run.
bool for_loop_begin(Value* const* args, bool mentions_step, ForLoop* st);
// Whether the counter has not passed the limit.
bool for_loop_goes_on(const ForLoop& st);
// The end of a pass (the flags, the variable found again (306), the counter moved on and stored
// in it); false when the loop ends.
bool for_pass_end(ForLoop& st);
// The passes of the loop whose head is `head`, then what For does when it ends; `after_block`
// when the current pass's block has run already.
void for_loop(FrameRun& fr, ForLoop& st, LineRef& head, bool has_block, int block_level, bool after_block);
// The end of a While's pass: true when the While line runs again (it is made the current line).
bool while_after_pass(FrameRun& fr, LineRef& head, int block_level);

// A block a run is in: what holds it (a Value of its line; none for the method's body), and
// its indentation.
enum class OpenBlockKind : uint8_t { Method, If, Else, While, For, Case };
struct OpenBlock {
    OpenBlockKind kind = OpenBlockKind::Method;
    Value head{};
    int level = 0;
    ForLoop* loop = nullptr;
};
enum class GoOn : uint8_t {
    RunLine,     // the frame's current line runs next
    AfterLine,   // the line after the frame's current line, as a block goes on after a line
    AfterBlock,  // the innermost block has ended
};
// The run of the frame's method goes on line by line from its current line, as the walk runs a
// method: `blocks` are the blocks the line is in, innermost first, the method's body last.
void go_on_line_by_line(Image* frame, GoOn from, const OpenBlock* blocks, size_t n);

// The keywords: If, Else, While, For, Thru, Step, To, Switch, Case, Return, Break, Continue,
// Here, True, Ok, False, Null and New.
extern const BuiltinEntry kKeywordBuiltins[];
// Whether a handler is New's (the one built-in that keeps a frame at its method top).
bool is_keyword_new(BuiltinFn fn);
// Whether a handler is For's (the keyword "for" has no other handler).
bool is_keyword_for(BuiltinFn fn);
// Whether a handler is Return's.
bool is_keyword_return(BuiltinFn fn);
// Whether a keyword's handler holds no object Value in C++ while the lines it runs run (If,
// While, For: they are done with their values once their block starts).
bool keyword_holds_nothing(BuiltinFn fn);
bool is_keyword_while(BuiltinFn fn);
bool is_keyword_switch(BuiltinFn fn);
bool is_keyword_step(BuiltinFn fn);
bool is_keyword_thru_or_step(BuiltinFn fn);
// Whether a keyword reads its line (its values, its block, the loop bounds) beyond the
// arguments a call hands it: If, While, Return, Switch, Case, For, New, Thru, Step.
bool keyword_reads_its_line(BuiltinFn fn);
// Whether a handler is If's.
bool is_keyword_if(BuiltinFn fn);
// What If does once it took its value: runs the block under the current line of the run when
// `cond` is true, else the Else block that follows, and leaves the run on the last line it
// passed.
void run_if(const Value& cond);
// Whether a token of a line is a keyword that reads the rest of its line (If, While, Return,
// Switch, Case): its first act is to take the values to its right, and a "(" after it opens no
// argument list, only a sub-expression of that rest ("If (a + b) % 7 == 1" tests the whole
// expression).
bool reads_rest_of_line(const Element& token, const TokenExtra& x);
// Whether a handler is Case's: of the rest of its line Case takes the value on its right, with
// the arithmetic applied; comparisons and logical operators are applied to its result.
bool is_keyword_case(BuiltinFn fn);
// Whether a keyword takes one value (If, While, Return) and gives nothing back, so that its
// value may be handed to it without being pushed (keyword_take_value).
bool keyword_takes_one_value(BuiltinFn fn);

}  // namespace kelp
