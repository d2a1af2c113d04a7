// The event stack: per job, the events ("key", "error", "trace" and the program's own) bound to
// handler classes at a stack level, newest first. Raising an event offers a name to the bound
// classes: a class's method of that name runs, else its `Else` method with the name as its
// argument; the first result that is not null ends the walk.
#pragma once

#include "object/builtins.h"
#include "object/value_access.h"

namespace kelp {

// Binds `event` (default "key") to class `cls` at `level` (0: the current level).
void add_event(const char* cls, const char* event, int level);
// Event:Del: the newest binding of `event` made at the current level or deeper, or with no
// event every binding made at the current level or deeper.
void delete_event(const char* event);
// Leaving a level: every binding made at `level` or deeper (of the current job).
void remove_events_from_level(int level);
// Event:Do: offers `name` to the handlers of `event`; the first non-null result, else null.
void raise_event(const Value* name, const char* event, Value* result);
// The number of bindings of the current job.
int event_count();

// The start-up bindings: "trace" to class `trace`, "error" to class `error`.
void add_startup_events();
// The error routine's event: 1 when the handler gave the true value, 0 for null, -1 otherwise.
int raise_error_event(int code);

// Event:Add, Event:Del, Event:Do.
extern const BuiltinEntry kEventBuiltins[];

// For tests, after every block was released.
void forget_events();

}  // namespace kelp
