// Positions in a line of a document. The editor counts a line's characters in UTF-16 code units
// (or in UTF-8 bytes, when both sides agree on it); the checker and the outlines count columns of
// the line as the source reader keeps it, with tabs expanded to the next multiple of 8. A byte
// that is not part of a UTF-8 sequence (a file in the program's code page) counts as one unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::lsp {

enum class Encoding { Utf16, Utf8 };

// The editor's count of the characters before byte `byte` of the raw line.
int units_before(std::string_view raw, size_t byte, Encoding encoding);
// The byte of the raw line at which the editor's character `units` begins (the line's length when
// it is past the end).
size_t byte_at_units(std::string_view raw, int units, Encoding encoding);

// The source column of byte `byte` of the raw line (tabs expanded).
int column_of_byte(std::string_view raw, size_t byte);
// The byte of the raw line that source column `column` lies in (the line's length past the end).
size_t byte_of_column(std::string_view raw, int column);

// A line of a document with its leading byte-order mark removed (line 0 only), as the checker
// reads it.
std::string_view checked_line(const std::vector<std::string>& lines, size_t index);

}  // namespace kelp::lsp
