// The built-in modules: Kelp programs kept in the binary (module_sources.h) whose methods are
// entered in the built-in table at start-up, each module once by its marker.
//
// Each method of a module becomes a text held in memory and an entry of name table 0 whose
// handler calls that text as any interpreted method is called (frame, parameters, the compiled
// form of its lines). Since the method lookup searches the class files before the built-in
// table, a program's own method of the same class and name is found first and replaces the
// module's. A module's class declarations become built-in classes.
#pragma once

#include "object/image.h"

namespace kelp {

// Enters every module not entered yet (those whose marker is known are left as they are).
void enter_builtin_modules();

// Whether `line` is a line of a module's method (the debugger does not stop in them).
bool is_module_line(const Image* line);

// The number of module methods entered so far in this process (for tests).
int builtin_module_methods();

}  // namespace kelp
