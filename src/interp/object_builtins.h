// The built-ins that act on whole objects: Kelp:Dup, Kelp:Del, Kelp:Lock, Kelp:Unlock,
// Kelp:Write and Kelp:Move.
//
// Kelp:Lock, Kelp:Unlock and Kelp:Write take and release the lock bit of the object's record. In
// multi-user mode other processes may change class files: Kelp:Lock reads the object (and the
// cached objects its elements name) again before it locks, Kelp:Write writes them and unlocks,
// Kelp:Unlock drops the cached image so that the next use reads the current record.
#pragma once

#include "object/builtins.h"
#include "object/image.h"

namespace kelp {

extern const BuiltinEntry kObjectBuiltins[];

// Kelp:Move of a structure: d takes s's elements (every string made independent of s's record),
// or with a class name that is not s's, the members the class declares. s missing clears d.
// False when the move cannot be made.
bool move_structure(Image* d, const Value* s, const char* class_name);

}  // namespace kelp
