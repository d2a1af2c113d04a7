// Running text as source: a string or a line of a text evaluated as one line in a new frame that
// sees the caller's variables (brace groups, Kelp:Do, the expressions of window texts, input
// fields, file maps and reports), the actions of menu entries and buttons, and Kelp:Do itself.
#pragma once

#include <string>

#include "object/builtins.h"
#include "object/value_access.h"

namespace kelp {

// Evaluates a string as one line (a one-line text that is freed afterwards). The frame's pop
// keeps the stop flag as the line left it, so a Return or an unhandled error inside also ends
// the calling method. A pending error is shown at once.
void eval_string_as_line(const char* text, Value* result);
// Evaluates a line of a text (the lines indented under it are its block), or a string.
void eval_text_as_line(const Value* text, Value* result);

// Evaluates a string as one line in a new frame that sees the caller's variables and holds one
// more variable, `name` with the value given (Arr:Sort's command sees its element as
// `element`).
void eval_string_with_variable(const char* text, const char* name, const Value* value, Value* result);
// The same with `count` variables (the fields of a table record for an index key).
void eval_string_with_variables(const char* text, int count, const char* const* names, const Value* values,
                                Value* result);

// The action of a menu entry or button: null for a null action; the line's result, or the word
// esc_key when the current window changed or the interpreter stopped running.
void run_action_text(const Value* action, Value* result);

// Every brace group replaced by the text of its value.
std::string expand_brace_groups(const char* text);

// Kelp:Do (job, command).
extern const BuiltinEntry kRunBuiltins[];

}  // namespace kelp
