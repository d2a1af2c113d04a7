/*
 * Converts between byte offsets in a raw line and two counts over it: the editor's units and the
 * source columns. Unit counts walk the line by whole UTF-8 sequences; column counts go byte by
 * byte, where only a tab can move by more than one. Offsets past the end stop at the line's
 * length.
 */
#include "lsp/positions.h"

namespace kelp::lsp {

namespace {

// The length of the UTF-8 sequence that starts at byte i, or 1 for a byte that starts none.
size_t sequence_length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the line, or lacking a continuation byte, counts as a
    // single byte, so a walk still advances.
    if (n == 1 || i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

int units_of(size_t length, Encoding encoding) {
    if (encoding == Encoding::Utf8) return static_cast<int>(length);
    return length == 4 ? 2 : 1;   // beyond the basic plane: a surrogate pair
}

}  // namespace

int units_before(std::string_view raw, size_t byte, Encoding encoding) {
    int units = 0;
    for (size_t i = 0; i < raw.size() && i < byte;) {
        size_t n = sequence_length(raw, i);
        units += units_of(n, encoding);
        i += n;
    }
    return units;
}

size_t byte_at_units(std::string_view raw, int units, Encoding encoding) {
    int seen = 0;
    size_t i = 0;
    while (i < raw.size() && seen < units) {
        size_t n = sequence_length(raw, i);
        seen += units_of(n, encoding);
        // A position inside a surrogate pair lands after it: for a four-byte character and units
        // 1, seen becomes 2 and i 4.
        i += n;
    }
    return i;
}

int column_of_byte(std::string_view raw, size_t byte) {
    int column = 0;
    for (size_t i = 0; i < raw.size() && i < byte; ++i) column = raw[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    return column;
}

size_t byte_of_column(std::string_view raw, int column) {
    int at = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // With a tab at the start next is 8, so columns 0 to 7 give byte 0.
        int next = raw[i] == '\t' ? (at / 8 + 1) * 8 : at + 1;
        if (column < next) return i;
        at = next;
    }
    return raw.size();
}

std::string_view checked_line(const std::vector<std::string>& lines, size_t index) {
    if (index >= lines.size()) return {};
    std::string_view line = lines[index];
    if (index == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    return line;
}

}  // namespace kelp::lsp
