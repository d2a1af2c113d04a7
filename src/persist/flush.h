// The flush: writes every changed object back to its record and empties the caches, keeping in
// memory only what must stay (stack frames, pinned blocks, memory-only objects, arrays of the
// swap file). Before it releases an image, every memory link that still names the image (an
// object written out of a link keeps its other holders' links) takes the record's reference; the
// walk that finds them is made only once enough has been written to pay for it, and until then
// what was written stays in memory.
//
// Modes: 'r' writes back, empties and reloads the running stack frame; 'i' (idle) does the same
// but stops between its phases as soon as the user has pressed a key or clicked, so that an
// idle flush never holds up input; 'n' (final, at shutdown) writes back and releases
// everything, the caches included; any other character writes back and empties without the
// reload. It runs on the memory check's request, at the reset between runs and at shutdown,
// and for Kelp:Flush.
//
// The busy run flag guards it: a flush asked for inside a flush is refused (modes 'r' and 'i'
// with the fatal error 10201). The flag is cleared on every way out. A write that fails leaves
// its image marked changed and in memory for the next flush. An entry that finds the record
// cache full stays out of it when it can be read again from its record; an entry that must stay
// in memory and finds no room ends the run with error 10200 once the flush is over, so that the
// final flush at shutdown still writes everything.
#pragma once

#include "object/builtins.h"

namespace kelp {

void flush(char mode);


// Kelp:Flush.
extern const BuiltinEntry kFlushBuiltins[];

// What the flush remembers of its last walk of what memory holds (and the list of objects
// written since) is forgotten: the final flush, and tests once every block was released.
void forget_held_in_memory();

}  // namespace kelp
