// Message boxes (Msg:Add, and the box of an unhandled error): a centred window of the message
// with Ok, Ok and Cancel, Yes and No, or No and Yes buttons, whose items run until the user
// answers.
//
// The kind (its first 20 characters, in any case) picks the buttons: one containing "cancel"
// Ok and Cancel; "yes" Yes and No; "no" No and Yes (No is then the default button); "ok", or
// an empty kind, Ok alone. Anything else is error 801 and nothing is shown. A kind containing
// "!" or "stop" opens a window of type "error", others one of type "message". The window is as
// wide as the widest line of the message, at least the title + 4 and at least 30, and 4 rows
// taller than the message, centred on the screen; the buttons (10 wide, defined as window
// items whose actions return null or 'esc_key') go on its second-to-last row, placed by the
// size the window really got. Where nobody can answer (the backend answers boxes by itself: a
// headless run without a key script) the message goes to the backend's box and the default
// button answers at once, so that batch runs never stop on a message.
#pragma once

#include <string>
#include <vector>

#include "base/value.h"
#include "object/builtins.h"

namespace kelp {

enum class MessageAnswer : uint8_t { Yes, No, NotShown };

// Shows the box; the message is `text` (a text) when it is not null, else `lines`. Yes when the
// user confirmed, No when he left with Escape, Cancel or No. *alt_x tells whether the box was
// closed with Alt-X.
MessageAnswer show_message_box(const std::string& title, const std::string& kind, const Value* text,
                               const std::vector<std::string>& lines, bool* alt_x = nullptr);

// Msg:Add.
extern const BuiltinEntry kMessageBuiltins[];

}  // namespace kelp
