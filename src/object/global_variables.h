// The global variables structure: one structure, pinned and stored in the swap file, whose
// members are the program's global variables (args, path, errnum ... and those a program adds).
// Kelp:Global and Mem:Ptr give it; lines reach its members with "->".
#pragma once

#include "object/builtins.h"
#include "object/image.h"

namespace kelp {

// The structure's Value (created on first use), and its image.
const Value* global_structure();
Image* global_image();
// Written back at the reset between runs: references into file 2 are cleared and every object
// it names that lives in another file is copied into the swap file, the one file a reset keeps.
void write_back_globals();
// Forgets the structure (a new process state; tests).
void forget_global_structure();

// Kelp:Global and Mem:Ptr.
extern const BuiltinEntry kGlobalBuiltins[];

}  // namespace kelp
