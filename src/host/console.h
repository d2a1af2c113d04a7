// Standard input and output as the program's console: what the batch mirror of the screen and
// the DOS device CON write, and what CON reads.
//
// Output goes through one buffered stream, so that screen text and CON writes keep the order
// the program wrote them in. It is written as the bytes the program gave, or, when the console
// is set to UTF-8 (standard output is a terminal, or --utf8), converted from code page 437:
// screen text as the screen shows it (every control byte as its glyph), device text as a DOS
// console takes it (carriage return, line feed, tab, backspace and bell stay controls, the
// other control bytes become glyphs). Either way no text can send a terminal an escape sequence.
//
// Input is read as it arrives: a read takes what standard input holds, waiting only while it
// holds nothing, so a line typed at a terminal or sent down a pipe is read when it is there.
// Converted from UTF-8 when the input side is set to UTF-8 (standard input is a terminal, or
// --utf8); a character code page 437 lacks becomes "?". Output waiting in the buffer is written
// before a read waits, so a prompt shows first.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kelp::host {

void set_console_utf8(bool output, bool input);
bool console_output_utf8();

enum class ConsoleText {
    Screen,   // text of the screen: control bytes are glyphs
    Device,   // text written to CON: CR, LF, TAB, BS and BEL act
};
void console_write(const char* bytes, size_t n, ConsoleText kind);
// A line end of the screen text.
void console_line_end();
// Writes out what the buffer holds.
void console_flush();

// Reads at most n bytes of input (code page 437): the count, 0 at the end of the input, -1 on
// a system error (errno tells).
long console_read(char* out, size_t n);

// For tests: the streams used instead of standard output and standard input (nullptr and -1:
// those again). Forgets input that was converted but not yet taken.
void set_console_streams(std::FILE* out, int in_fd);

}  // namespace kelp::host
