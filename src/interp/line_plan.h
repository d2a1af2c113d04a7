// The plan of a prepared line: the part of its walk that needs no call, worked out once.
//
// Evaluating a line walks its tokens from the right, pushing each value on the frame and
// applying operators by precedence at the ends of sub-expressions (Evaluator, Operators). For a
// stretch of tokens at the end of a line that holds no call, which values are pushed, which
// operators are applied, in which order and to which values depends on the tokens alone. A plan
// records that outcome: the variables to look up, the operator applications in the order the
// walk makes them, and the values the stretch leaves on the frame. Running the plan leaves the
// frame exactly as the walk of the stretch would, and the walk then goes on with the token
// before it.
//
// A line gets a plan when it ends in one of these ways (anything else is walked):
//   KEYWORD expression         a keyword that reads the rest of its line (If, While, Return,
//                              Switch, Case), with or without parentheses after it
//   ... CALL ( arguments )     a call whose parenthesised arguments end the line
//   NAME = expression          an assignment of an expression
//   NAME->m = expression       an assignment to a member (of a member ...) of an expression
// where the expression and the arguments hold names, constants, parentheses, member reads
// ("p->x"), the two-operand operators "* / % + - < > <= >= == != & ? ~ && ??" standing
// between two values, and calls of the built-ins that read nothing but their arguments and give
// a number or a string (Str:Len, Str:In, Str:Ind, Num:Abs, Num:Int, To:Int), with as many
// arguments as they take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interp/prepared_line.h"
#include "object/image.h"

namespace kelp {

// Lines of more tokens are always walked.
constexpr int kMaxPlanTokens = 64;

enum PlanShape : uint8_t {
    PLAN_NONE,
    PLAN_KEYWORD,   // token 0 is a keyword; the stretch is tokens 1..end
    PLAN_CALL,      // the stretch is the arguments of the call at `call`, up to the last ")"
    PLAN_ASSIGN,    // tokens 0 and 1 are the name and "="; the stretch is tokens 2..end
    PLAN_MEMBER,    // "NAME -> member ... = expression": the stretch is the whole line, the
                    // assignment its last step
};

// An item of the stretch: a token (a name or a constant) or the result of an application.
enum PlanSource : uint8_t {
    PS_CONSTANT,   // token `index`, pushed as it is
    PS_RESULT,     // the result of step `index`
    PS_NAME,       // token `index`, a name of the frame
};
struct PlanItem {
    uint8_t source;   // PlanSource
    uint8_t index;
};

// One operator application: op between the left and the right item. A call step has the op
// kPlanCall; its left item is the call token and its right item the place of its entry among
// the call arguments (both PS_CONSTANT, so that reading them as items is harmless): the entry
// is the count of its arguments (in `source`), then the arguments.
struct PlanStep {
    uint8_t op;
    PlanItem left, right;
};
constexpr uint8_t kPlanCall = 0xFF;

// The head of a plan; the arrays follow it, each with room for `room` entries (the line's
// token count): the tokens of the names the stretch looks up, the steps, and the items the
// stretch leaves on the frame, in the order they lie there, bottom first.
struct LinePlan {
    uint8_t shape;
    uint8_t call;         // PLAN_CALL: the call token
    uint8_t first;        // the first token of the stretch (the walk goes on before it)
    uint8_t nnames;
    uint8_t nsteps;
    uint8_t nleft;
    uint8_t ncallargs;
    bool calls;           // a call step runs while the walk would have the line's items pushed
    uint8_t depth;        // the most items the walk of the stretch has on the frame at once
    uint16_t room;
    // Where the names were found the last time (`places`, one per name, and `target` for the
    // variable an assignment line assigns to): in the frame whose head datum is `frame`, or in
    // any frame of shape `frame_shape` (FrameRun), while its base was `base` and the frame
    // layout epoch `layout`; every place lies below `top`. Nothing is known while top is 0. The
    // same rules as for one variable token's remembered place (the evaluator's frame_variable).
    // (They change as the line runs, as the tokens' remembered places do: mutable.)
    mutable uint32_t frame;
    mutable uint32_t frame_shape;
    mutable uint32_t layout;
    mutable uint16_t base;
    mutable uint16_t top;
    mutable uint16_t target;

    uint8_t* names() { return reinterpret_cast<uint8_t*>(this + 1); }
    PlanStep* steps() { return reinterpret_cast<PlanStep*>(names() + room); }
    PlanItem* left() { return reinterpret_cast<PlanItem*>(steps() + room); }
    uint16_t* places() const {
        return reinterpret_cast<uint16_t*>(const_cast<PlanItem*>(left() + room));
    }
    // The arguments of the call steps, each call's in line order (its first argument first).
    PlanItem* call_args() { return reinterpret_cast<PlanItem*>(places() + room); }
    const PlanItem* call_args() const { return reinterpret_cast<const PlanItem*>(places() + room); }
    const uint8_t* names() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    const PlanStep* steps() const { return reinterpret_cast<const PlanStep*>(names() + room); }
    const PlanItem* left() const { return reinterpret_cast<const PlanItem*>(steps() + room); }
};
static_assert(sizeof(PlanStep) == 5 && sizeof(PlanItem) == 2, "plans are packed bytes");

// Bytes a plan for a line of n tokens takes.
constexpr size_t line_plan_bytes(size_t n) {
    return sizeof(LinePlan) + n * (1 + sizeof(PlanStep) + 2 * sizeof(PlanItem) + sizeof(uint16_t));
}

// Works out the plan of a prepared line (tokens and their extras) into `plan`, which has room
// for n tokens; its shape is PLAN_NONE when the line has none.
void make_line_plan(const Element* tokens, const TokenExtra* extras, int n, LinePlan* plan);

}  // namespace kelp
