// Code page 437, the PC's character set, in which programs, files and window cells keep their
// bytes. Only the edges convert: text shown on a terminal and text read from one (or asked for
// with --utf8) is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelp::host {

// The character a byte shows on the PC's screen, as a Unicode code point: 0x20..0x7E are
// themselves, 0x80..0xFF the accented letters, box drawing and symbols, and the control bytes
// 1..31 and 127 the glyphs the screen shows for them (byte 0 shows as a space).
char32_t cp437_glyph(uint8_t byte);

// The byte that shows code point c: ASCII (controls included) as itself, every other glyph of the
// table as its byte; -1 when the code page has no such character.
int cp437_byte_of(char32_t c);

// Appends the UTF-8 form of c.
void append_utf8(std::string& out, char32_t c);

// Decodes the UTF-8 sequence at p (n bytes there): the bytes it takes, with the code point in
// *c. 0 when the n bytes are the start of a sequence that is not complete yet. A byte that
// starts no valid sequence takes 1 byte and gives U+FFFD.
size_t decode_utf8(const uint8_t* p, size_t n, char32_t* c);

}  // namespace kelp::host
