// The passes that apply the operators of a list of items by precedence, written once for two
// kinds of item: the elements a line pushed on its frame (the walk applies them to values) and
// the symbols the method compiler tracks (it emits one step per application, in the same
// order). Which operator applies to which items, and which errors the passes raise, depends on
// the pattern of operators and values alone, never on the values, so both take the same way.
//
// Items are in line order. Actions (`A`) say what an item is and what an application does:
//   bool is_op(const Item&); OpCode op_of(const Item&);
//   void member(Item& left, const Item& right);          left becomes the result
//   void subscript(Item& array, const Item* index);       array becomes the result
//   void null_item(Item& at);                             at becomes the null value
//   bool unary(OpCode op, Item& op_item, const Item& operand);   op_item becomes the result;
//                                                         false when the operator leaves none
//   void binary(OpCode op, Item& left, const Item& right);
//   void assign(const Item& target, const Item& source);
//   void raise(int code);
#pragma once

#include <cstring>

#include "interp/operators.h"
#include "interp/prepared_line.h"

namespace kelp {

// Whether the mode leaves the operators of a two-operand level to a later application.
inline bool skips_level(ApplyMode mode, int level) {
    switch (mode) {
    case ApplyMode::BeforeCall:
    case ApplyMode::FirstValue: return level == 3 || level == 5;
    case ApplyMode::ForLine: return level == 6;
    default: return false;
    }
}

inline bool unary_candidate(OpCode op) {
    return op == OP_SUB || op == OP_ADD || op == OP_NOT || op == OP_TILDE || op == OP_MUL || op == OP_INC ||
           op == OP_DEC;
}

template <class Item, class A>
struct OperatorPasses {
    A& act;
    Item* items;
    int n;
    bool applied = false;

    bool is_op(int i) const { return act.is_op(items[i]); }
    OpCode op_of(int i) const { return act.op_of(items[i]); }

    void erase(int pos, int count) {
        if (count <= 0) return;
        std::memmove(static_cast<void*>(&items[pos]), &items[pos + count],
                     sizeof(Item) * static_cast<size_t>(n - pos - count));
        n -= count;
    }

    // "->" and "]", left to right.
    void first_pass() {
        for (int i = 0; i < n; ++i) {
            if (!is_op(i)) continue;
            OpCode op = op_of(i);
            if (op == OP_MEMBER) {
                if (i == 0 || i + 1 >= n || is_op(i - 1) || is_op(i + 1)) continue;
                act.member(items[i - 1], items[i + 1]);
                erase(i, 2);
                --i;
                applied = true;
            } else if (op == OP_RBRACKET) {
                int depth = 0, open = -1;
                for (int k = i - 1; k >= 0; --k) {
                    if (!is_op(k)) continue;
                    OpCode o = op_of(k);
                    if (o == OP_RBRACKET) ++depth;
                    else if (o == OP_LBRACKET && depth-- == 0) {
                        open = k;
                        break;
                    }
                }
                if (open < 0) {
                    act.raise(602);
                    erase(i, 1);
                    --i;
                    continue;
                }
                // The index expression between the brackets comes to one value.
                OperatorPasses inner{act, items + open + 1, i - open - 1};
                inner.apply(ApplyMode::All);
                int removed = (i - open - 1) - inner.n;
                erase(open + 1 + inner.n, removed);
                i -= removed;
                applied = true;
                const Item* index = nullptr;
                if (inner.n > 0) {
                    if (inner.n > 1 || is_op(open + 1)) act.raise(604);
                    index = &items[i - 1];
                }
                if (open > 0 && !is_op(open - 1)) {
                    act.subscript(items[open - 1], index);
                    erase(open, i - open + 1);
                    i = open - 1;
                } else {
                    // No variable before the brackets.
                    act.null_item(items[open]);
                    erase(open + 1, i - open);
                    i = open;
                }
            }
        }
    }

    // The prefix operators, right to left (so that "- - x" applies the inner one first).
    void unary_pass() {
        for (int i = n - 1; i >= 0; --i) {
            if (!is_op(i)) continue;
            OpCode op = op_of(i);
            if (!unary_candidate(op)) continue;
            bool prefix = op == OP_INC || op == OP_DEC || i == 0 || is_op(i - 1);
            if (!prefix) continue;
            if (i + 1 >= n || is_op(i + 1)) {
                act.raise(605);
                erase(i, 1);
                continue;
            }
            bool leaves = act.unary(op, items[i], items[i + 1]);
            applied = true;
            if (leaves) erase(i + 1, 1);
            else erase(i, 2);
        }
    }

    void binary_pass(int level) {
        for (int i = 1; i + 1 < n; ++i) {
            if (!is_op(i)) continue;
            OpCode op = op_of(i);
            if (operator_level(op) != level) continue;
            if (is_op(i - 1) || is_op(i + 1)) continue;
            applied = true;
            if (op == OP_ASSIGN) {
                act.assign(items[i - 1], items[i + 1]);
                erase(i - 1, 3);
                i -= 2;
                if (i < 0) i = 0;
                continue;
            }
            act.binary(op, items[i - 1], items[i + 1]);
            erase(i, 2);
            --i;
        }
    }

    void apply(ApplyMode mode) {
        // One look at the operators present decides which passes run.
        bool first = false, unary = false;
        unsigned levels = 0;
        for (int i = 0; i < n; ++i) {
            if (!is_op(i)) continue;
            OpCode op = op_of(i);
            if (op == OP_MEMBER || op == OP_RBRACKET) first = true;
            if (unary_candidate(op)) unary = true;
            levels |= 1u << operator_level(op);
        }
        if (!first && !unary && !(levels & ~1u)) return;
        if (mode == ApplyMode::BeforeCall && n > 0 && is_op(0)) {
            // An operator at the left edge takes the call's result as its left operand: the values
            // wait for it, so that precedence holds across the call (the call takes none of them).
            OpCode op = op_of(0);
            if (op != OP_NOT && op != OP_INC && op != OP_DEC) return;
        }
        if (first) first_pass();
        if (unary) unary_pass();
        for (int level = 1; level <= 6; ++level) {
            if (!(levels & (1u << level))) continue;
            if (skips_level(mode, level)) continue;
            binary_pass(level);
        }
    }
};

}  // namespace kelp
