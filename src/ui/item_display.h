// Drawing a window's items.
//
// An item is drawn when its shown state changes (0: to be drawn; else 1 + the truth of its
// Check expression): a Display expression that is false hides it; a Check expression gives its
// state. Buttons, check boxes and radio buttons are controls of the host window (made once;
// the desktop draws them): a button with its '&' before the hotkey, as the default button when
// it is one, on the middle row of its cells and as wide as they are; a check box or radio
// button 3 cells wide with its label drawn after it. An input shows
// its label and then its field's value (as Line:Out shows it), a text item its field; an array
// its list menu; strings and prompts their label; a group a frame of single lines with its
// label at column + 2 of the top line; a list the lines its Next expression gives one after
// another (the line before as `element`), each through Show when it has one; an hline a line
// across the window with its label at
// column + 2; a vline a vertical line. Labels: the hotkey character in colour 2, the rest in
// 1; the focused item's in 4 and 5.
#pragma once

#include <string>
#include <vector>

#include "base/value.h"

namespace kelp {

struct TextWindow;
struct WindowItem;

// The truth of an item expression (Display, Check, Before, After): a missing one is `absent`.
bool item_expression_true(const std::string& text, bool absent);

// Draws the items whose shown state changed (all of them with `all`), the lists last. A
// moved-out window is read back first.
void draw_items(TextWindow& w, bool all);
// Marks item i (0-based) to be drawn again.
void mark_item(TextWindow& w, int i);

// The field request of an input or text item (its Field, rectangle, mask, format, flags and
// type).
struct FieldRequest;
FieldRequest item_field_request(const WindowItem& it);

// The values the lines of an array or list item stand for: an array item's elements (its
// Field names the array); a list item's from its Next expression, which sees the line before
// as `element` (null for the first) and gives the next, up to a null or 4095 lines.
std::vector<Value> item_list_values(const WindowItem& it);
// The line an array or list shows for a value: its Show expression's text (seeing the value
// as `element`) or its printed form, at most 80 characters.
std::string item_list_label(const WindowItem& it, const Value& v);

// The host window's controls of items [from, to) are destroyed (the items are replaced).
void forget_item_controls(TextWindow& w, size_t from, size_t to);

}  // namespace kelp
