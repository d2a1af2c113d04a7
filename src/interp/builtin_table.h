// The built-in table: every subsystem's built-ins, the keywords, the compiled modules and the
// built-in classes, entered into the name tables at start-up.
//
// The order is fixed: the compiled modules (each once, by its marker), the built-in classes
// `rule`, `win`, `winpos` and `wininp`, then the built-in table; since the first entry of a name
// wins in name table 0, a module's method takes precedence over a built-in of the same name. A
// built-in whose subsystem is not built yet is simply not in the table: a call of it reports
// error 745 like any unknown method.
#pragma once

#include "object/builtins.h"

namespace kelp {

// The subsystem tables that make up the built-in table, in order, ended by a null.
extern const BuiltinEntry* const kBuiltinTables[];
// The declarations of the built-in classes ("class:winpos row col ..."), ended by a null.
extern const char* const kBuiltinClasses[];

// A table of the layers above the interpreter (the window manager's): entered after the
// built-in table by every start-up from now on (the composition root adds it before the first).
// A table added twice is entered once.
void add_builtin_table(const BuiltinEntry* table);

// Enters a table of entries into name table 0.
void enter_builtin_table(const BuiltinEntry* table);
// Enters a compiled module's table once: nothing when its marker "module:<name>" is known.
// Returns whether it was entered now.
bool enter_module(const char* name, const BuiltinEntry* table);
// Declares a built-in class from its declaration text ("class:winpos row col ...").
void declare_builtin_class(const char* declaration);

// The start-up step: modules, built-in classes, the built-in table.
void enter_name_tables();

}  // namespace kelp
