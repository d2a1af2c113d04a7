// The compiled form of a method: what the method compiler makes of its lines and the runner
// executes (see compiled_method.h for how it is used).
//
// A line is compiled by walking its prepared tokens right to left once on symbols, as the walk
// does on values, tracking the items the walk would have on the frame. Each item is an operand:
// a constant of the form, a variable of the frame (the walk pushes a reference to it: its slot,
// the element index found in the frame's expected layout), or a register of the activation (the
// result of an operator, a call, a lookup). Operators are applied where the walk applies them,
// by the walk's own passes (operator_passes.h), each application one step on its operands; a
// call is one step that writes the items the walk would still have on the frame during the
// call (the frame is observable then) and hands its arguments to the built-in or binds them to
// the method's parameters straight from their operands. Blocks become jumps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "object/builtins.h"
#include "object/elements.h"
#include "object/image.h"

namespace kelp {

// Where an item's value is: the kind in the two top bits, an index below.
using Operand = uint16_t;
constexpr Operand kKindMask = 0xC000;
constexpr Operand kConst = 0x0000;        // a constant of the form (0 is null)
constexpr Operand kSlot = 0x4000;         // a variable of the frame, by its slot
constexpr Operand kSlotChecked = 0x8000;  // the same, read after a call of its line (the frame's
                                          // layout is looked at first)
constexpr Operand kTemp = 0xC000;         // a register of the activation
constexpr Operand kNullOperand = kConst;
constexpr unsigned kMaxOperandIndex = 0x3FFF;
inline unsigned operand_index(Operand o) { return o & kMaxOperandIndex; }

// An item as the frame would hold it: its value's operand, and what else the element carries
// when it is written to the frame.
struct ItemInfo {
    Operand v = kNullOperand;
    uint16_t label = 0;        // a label of the form (0: none)
    uint8_t flags = 0;
    uint8_t column = 0;        // an operator's code
    bool call_result = false;  // a call's result: written with the class name of the structure
                               // it holds, as a label
};

enum CodeOp : uint8_t {
    C_LINE,         // a: line — the start of a line and the check at its boundary
    C_END,          // a: line, c: where a set stop, break or continue flag goes; sub: kEndLeave
    C_JUMP,         // c: target
    C_RESULT,       // a: switch, b: operand (the line's value, for a Case line's test)
    C_LOOKUP,       // dst ← the reference to the variable named by name a (or null and 741)
    C_LONG,         // dst ← the long string constant a, made again
    C_BINARY,       // sub: operator, dst ← a op b
    C_MEMBER,       // dst ← a -> b; c: its member site
    C_SUBSCRIPT,    // dst ← a [b] (b kNullOperand and sub 0: no index)
    C_UNARY,        // sub: operator, dst ← op a
    C_INC_DEC,      // sub: operator; a: the operand it is stored back into
    C_ASSIGN,       // a: target, b: source
    C_RAISE,        // a: error code
    C_CALL,         // a: call site, dst ← its result
    C_BRACE,        // a: brace site, dst ← its result
    C_CASE_VALUE,   // dst ← the lower-case text of a (Case)
    C_BOUNDS,       // sub: 0 Thru, 1 Step, 2 reset both; a: the value
    C_RETURN,       // a: the value
    C_IF_FALSE,     // a: If's value; c: where a false one goes
    C_ELSE_SKIPPED, // b: the If's indentation — its block ran, the Else block that follows is
                    // skipped (the frame's line moved past it, for a run that goes on line by line)
    C_WHILE_FALSE,  // a: While's value; c: where a false one goes
    C_LOOP_MEMORY,  // the memory check of a While's pass; b 1: a is the first line of its block;
                    // c: where a stop goes
    C_WHILE_NEXT,   // c: where the loop ends
    C_FOR,          // a: loop, c: where the loop ends
    C_FOR_NEXT,     // a: loop, c: where the loop ends
    C_FOR_END,      // a: loop
    C_NEW,          // a: New list
    C_SWITCH,       // a: switch, sub: 1 with a selector (b: its value)
    C_CASE_TEST,    // a: switch, c: where a case that does not match goes
    C_LONE_VALUE,   // a: line — error 742 unless the run stopped
    C_EXIT,
    // C_BINARY for the operators that two plain integers take in line (sub: the operator).
    C_MUL, C_ADD, C_SUB, C_MOD, C_LT, C_GT, C_LE, C_GE, C_EQ, C_NE,
};
// C_END's bits: a text written or the frame laid out anew during the line ends the compiled run
// here; only a stop goes to c (a Case line's end: the Switch goes on otherwise); the run that
// goes on line by line runs the line again (the end of a While's pass).
constexpr uint8_t kEndLeave = 1;
constexpr uint8_t kEndStopOnly = 2;
constexpr uint8_t kEndAgain = 4;

struct Code {
    uint8_t op;
    uint8_t sub;
    uint16_t dst;
    uint16_t a;
    uint16_t b;
    uint32_t c;
};

// A Value the form keeps: short ones in the Value itself; the text of a long one, made again
// through the string cache where it is used (the flush may release any block the form would
// hold on to).
struct KeptValue {
    Value value{};
    std::string text;
    bool long_string = false;
};

struct CompiledForm;
// The slot of the forms of one method header: stable while the program runs, so that call
// sites can keep it; the form in it is replaced when the method's text was written.
struct FormSlot {
    std::unique_ptr<CompiledForm> form;
    Value header{};
};

enum CallKind : uint8_t { CALL_BUILTIN, CALL_METHOD, CALL_POLY };
struct CallInfo {
    uint8_t kind = CALL_BUILTIN;
    bool check_stop = false;   // an operator ran since the last look at the stop flag
    // A call with a label is compiled as a method call; what it is (a built-in, the method it
    // names) is taken from the line's own preparation when the line first runs.
    bool resolved = true;
    uint16_t token = 0;
    bool frame_free = false;   // a built-in that looks at no frame and runs no program code
    BuiltinFn fn = nullptr;
    uint16_t argc = 0;
    uint16_t line = 0;
    int16_t mark = -1;         // items from this one on are its arguments (none: -1)
    std::vector<ItemInfo> items;   // the line's items when it is made, bottom first
    std::string cls, method;
    // Inline cache of a method call: what the lookup gave for `cached_class` while the lookup
    // generation was `gen`.
    bool cached = false;
    uint32_t gen = 0;
    std::string cached_class;
    Value text{};
    FormSlot* slot = nullptr;
};

struct BraceInfo {
    std::string text;
    std::vector<ItemInfo> items;
    bool check_stop = false;
};

struct LineInfo {
    Value value{};          // the line's Value (its text and number)
    std::string text;       // as compiled, for the error routine
    int number = 0;
    bool new_line = false;
    Value pending{};        // the block under the line, for the calls that take it
    uint32_t end = 0;       // the line's C_END
    uint16_t context = 0;   // the construct whose block holds the line
    uint16_t tokens = 0;
    std::vector<uint16_t> calls;   // its call sites that wait for the line's preparation
    // The line is prepared when it runs, as the walk prepares it (with what its preparation
    // looks up); again after line images went: the line epoch it was prepared at.
    uint32_t prepared_epoch = 0xFFFFFFFF;
};

struct NewList {
    std::vector<KeptValue> names;       // the labels of the variables
    std::vector<std::string> classes;   // "" for kelp
    std::vector<KeptValue> class_labels;
    uint16_t base_after = 0;            // the frame's base once the line ran as expected
};

struct LoopInfo {
    uint16_t line = 0;
    uint16_t call = 0;      // the call site of For's arguments
    bool mentions_step = false;
    int32_t first_line = -1;   // the first line of its block, or none
    uint32_t block = 0;        // the first step of its block
};

// The constructs whose blocks hold lines, for going on line by line (the way out): the method
// body, an If's or Else's block, a While's, a For's, a case of a Switch.
enum ContextKind : uint8_t { CX_METHOD, CX_IF, CX_ELSE, CX_WHILE, CX_FOR, CX_CASE };
struct Context {
    uint8_t kind = CX_METHOD;
    Value head{};           // the line of the construct
    uint16_t parent = 0;
    int level = 0;          // the indentation of the block
    uint16_t loop = 0;      // CX_FOR: its loop
};

struct CompiledForm {
    std::vector<Code> code;
    std::vector<Value> constants;        // 0 is null
    std::vector<KeptValue> labels;       // 0 is none
    std::vector<KeptValue> long_strings;
    std::vector<std::string> names;      // looked up by name (C_LOOKUP, and slots when the layout
                                         // changed)
    std::vector<CallInfo> calls;
    std::vector<BraceInfo> braces;
    std::vector<MemberSite> member_sites;   // the inline caches of its C_MEMBER steps
    std::vector<LineInfo> lines;
    std::vector<NewList> news;
    std::vector<LoopInfo> loops;
    std::vector<Context> contexts;
    std::vector<std::string> slot_names; // by slot from the first variable
    std::vector<KeptValue> params;
    std::vector<uint8_t> by_reference;
    uint16_t param_base = 2;
    bool unseen_frame = false;           // its frame may wait unseen (see compiled_method.cpp)
    uint16_t temps = 0;
    uint16_t switches = 0;
    std::string header_text;
    uint16_t header_file = 0;
    bool walk = false;                   // the compiler did not take the method
    // Valid while its text is not written.
    uint64_t key = 0;
    uint32_t writes_of_text = 0;
    uint32_t writes_seen = 0;
    int running = 0;
    bool dropped = false;
};

// Compiles the method whose header is `header` (its lines are prepared). The form has `walk` set
// when the compiler does not take the method.
std::unique_ptr<CompiledForm> compile_method(Image* header);

}  // namespace kelp
