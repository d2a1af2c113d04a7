// The key built-ins:
//   Kbd:Get(style)  shows the caret in that style ("b" block, "l" line, "o" off) at the cursor,
//                   reads a key as a name and gives it (true when a menu or a key handler took
//                   it), the caret's style back afterwards;
//   Kbd:Put(keys)   queues keys: a text line by line (or a string whole, or the elements of an
//                   array); one that holds '_' is a key name, queued as its code (a name no rule
//                   knows queues nothing), any other queues each of its characters; true;
//   Kbd:Hit         the name of the next key without taking it (the events waiting dispatched
//                   first), null when there is none;
//   Kbd:Got         the name of the key read last;
//   Kbd:Bye         empties the queue and forgets the pending key and the held mouse buttons.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kKeyBuiltins[];

}  // namespace kelp
