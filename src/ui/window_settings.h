// The settings of a text window that Win:Attr, Win:Flrco, Win:Magic and Win:Msg change (and
// assignments to the fields of its structure): the colour slot text is written in, the
// justification, the magic flag and the message line.
#pragma once

#include <cstdint>
#include <string>

#include "base/value.h"
#include "ui/text_window.h"

namespace kelp {

// Win:Attr: a text holding '/' is a foreground/background pair in the words of the display
// settings, stored as the custom colour of the window's type (shared by every window of that
// type) and selected; otherwise its first character picks a slot: '0', '1', 'n' normal; '2',
// 'l' low; '3' medium; '4' high; '5', 'h' bold; 'b' the custom colour. Anything else is error
// 802 and selects normal.
void select_attribute(TextWindow& w, const Value* choice);
// Win:Flrco: 'c', 'f', 'l', 'r' select that justification; 'p' selects 'o' with the text
// coloured as method source; 'o' selects 'o' and switches magic off; anything else is error
// 805 and selects 'o'.
void select_justification(TextWindow& w, const Value* choice);
void set_magic(TextWindow& w, bool on);
// Win:Msg: the message line shows the text (formatted like printed output when `format`, at
// most 80 characters, and as much of it as the window is wide); gives the message it had.
std::string set_window_message(TextWindow& w, const Value* message, bool format = false);
// The message line shows `text` (at most 80 characters); gives the message it had.
std::string show_window_message(TextWindow& w, const std::string& text);

// The attribute text is written in: the window type's colour of the selected slot (the custom
// slot, while no pair was given, is the normal colour).
uint8_t writing_attribute(const TextWindow& w);
uint8_t normal_attribute(const TextWindow& w);

// Text formatted like printed output (poly:print, magic_text.h), cut to `limit`.
std::string printed_text(const Value* v, size_t limit);

// The window type for a name: among the types that suit the display (mono ones on a mono
// display, colour ones on a colour display), the one of that name, else one of that name of
// the other kind, else the first that suits, else the first.
int window_type_index(const std::string& name);

}  // namespace kelp
