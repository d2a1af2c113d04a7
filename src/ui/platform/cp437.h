// Code page 437, the character set of every cell, text and file, and Unicode, which terminals
// show: each of the 256 codes has a glyph of its own (0-31 and 127 are pictures, not controls),
// so text converted here never carries a control character to a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelp::platform {

// The Unicode code point that shows code c.
char32_t cp437_glyph(uint8_t c);
// Appends the UTF-8 form of code c's glyph.
void append_cp437_utf8(std::string& out, uint8_t c);
std::string cp437_to_utf8(std::string_view text);
// The code whose glyph is code point u, or -1 when code page 437 has none. Control characters
// 0-31 and 127 map to themselves (input), and U+00A0 to 255.
int cp437_from_unicode(char32_t u);

}  // namespace kelp::platform
