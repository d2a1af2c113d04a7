// Methods as stored texts: an entry read from a source file written as a new text of the current
// file, and the lines of a stored text read back as they are stored.
//
// A method read from a source file is cut into blocks as it is read (method_block_starts): a
// block is closed before the line that would carry it past 2,047 bytes. This differs from the
// blocks the text writer makes when it writes a changed text again; both are read alike.
#pragma once

#include <string>
#include <vector>

#include "object/value_access.h"

namespace kelp {

// Writes the lines (the header first) as a new text of the current file: the Value of its first
// line, or the null Value when nothing could be written.
Value write_method_text(const std::vector<std::string>& lines);

// The lines of the text that `text` names, from its first line on, as they are stored. False
// when it is not a text that can be read.
bool stored_text_lines(const Value& text, std::vector<std::string>* lines);

}  // namespace kelp
