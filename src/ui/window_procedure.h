// The window procedure of every host window: the window system's events as the host windows
// answer them (create, destroy, size, activate, focus, paint, close, query-open, keys and mouse,
// menu commands, controls, compacting).
#pragma once

#include "ui/platform/platform.h"

namespace kelp {

void window_procedure(const platform::Event& ev);
// Set by the compacting event: background windows are to be moved out of memory.
bool take_compact_request();

}  // namespace kelp
