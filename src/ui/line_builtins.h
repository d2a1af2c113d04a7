// The input field built-ins (input_field.h):
//   Line:Inp(Field, Row, Col, Len, Wid)  opens a field of Len rows and Wid columns at Row, Col
//                   (1-based in the current window; 0 keeps the cursor's row or column; 0 rows
//                   or columns reach the window's edge) bound to Field (a variable or member, a
//                   field path as text, or null for the window's own text) and lets the user
//                   edit it; the name of the key that ended the editing;
//   Line:Out(...)   the same arguments: shows the field's value there without editing (a field
//                   it opened is freed again);
//   Line:Ins(n), Line:Del(n)  n lines inserted or deleted at the cursor line of the field;
//   Line:Rel        the field released: its line committed, the cursor where it was.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kLineBuiltins[];

}  // namespace kelp
