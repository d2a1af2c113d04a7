// Magic text: text in which the parts between braces are evaluated, or define items in place,
// when it is written to a window whose magic flag is on, or formatted like printed output.
//
// A text without '{', or that is only "{", is taken as it is. Otherwise each '{' opens a part
// that runs to its matching '}' (nested braces counted, braces inside double- or single-quoted
// texts of the part not); a '{' without its '}' is error 721 with the rest of the text, and the
// rest is dropped. A part that begins with an item keyword (chbox, hline, marker, input, radio,
// group, prompt, button, list, array or string) and a colon defines an item in place, as a
// definition line would, while the window is being opened; at any other time it gives nothing.
// Any other part is evaluated as an expression (in parentheses, seeing the caller's variables)
// and the text of its value stands in its place; a text of several lines gives its lines one
// after another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace kelp {

struct TextWindow;

struct MagicPart {
    enum Kind : uint8_t { Text, Expression, Item } kind = Text;
    std::string text;   // the part, without its braces
};

bool has_magic(std::string_view text);
std::vector<MagicPart> split_magic(std::string_view text);

// Writes the text at the window's cursor, its parts expanded; an item part, while the window is
// being opened, becomes an embedded item where the writing stands, and what it shows is
// written there. False when the window is no longer the current one (an expression closed it).
// `shown`, when given, receives what was written, a string for each line of it.
bool write_magic_text(TextWindow& w, const char* text, size_t n, std::vector<std::string>* shown = nullptr);

// poly:print: the text of a value formatted like printed output: expanded into a buffer of at
// most 512 characters (an append that would pass it is error 722 and the rest is dropped), then
// cut to `limit` characters. The lines of a text value are joined by spaces.
constexpr size_t kPrintBufferSize = 512;
std::string print_text(const Value* v, size_t limit);
std::string print_text(std::string_view text, size_t limit);

// The text expanded without a bound (Kelp:Do's commands); items give nothing.
std::string expand_magic(std::string_view text);

// Measuring text as a window shows it (Win:Add's sizes, Text:Wid, Text:Len). With magic each
// line is expanded first (items as they will show, in a window `window_width` wide), a line
// ending in '&' is continued by the next (the '&' does not show), and with a wrap width lines
// longer than it count as the rows their word wrap takes; without magic every line is one row.
struct TextMeasure {
    int width = 0;
    int rows = 0;
};
TextMeasure measure_text(const std::vector<std::string>& lines, bool magic, int wrap_width, int window_width = 0);
// The rows a line takes written into `width` columns with word wrap.
int wrapped_rows(std::string_view line, int width);

}  // namespace kelp
