// The built-ins of text windows: Win:Add, Del, Ptr, Attr, Magic, Msg, Pause, Flrco, Dsp;
// Move:To, By; Char:Get, Put, Ins, Del; Bold:, Magic: and Flrco: Print and Say (the handlers of
// Win:Attr, Win:Magic and Win:Flrco); Kelp:Cls. Each does nothing and gives null while no
// window is open.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kWindowBuiltins[];

}  // namespace kelp
