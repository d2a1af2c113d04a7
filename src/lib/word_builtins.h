// The Word and Class built-ins: elements of structures, lines and words by position.
#pragma once

#include <cstdint>

#include "object/builtins.h"

namespace kelp {

// The one routine behind all nine built-ins. `op` is the class and method run together
// ("wordat", "wordatput", "wordatdel", "wordatins", "wordin", "wordlen", "classat",
// "classatput", "classin"); positions are 1-based. A first argument that is not an object is
// treated as the words of its text.
Value* word_class_op(const char* op, const Value* object, int32_t position, int32_t count, const Value* value);

// Word:At, Word:AtPut, Word:AtDel, Word:AtIns, Word:In, Word:Len, Class:At, Class:AtPut,
// Class:In.
extern const BuiltinEntry kWordBuiltins[];

}  // namespace kelp
