// The layout of a source file (".k"): how its lines make entries, how a stored method is cut
// into blocks, and how an entry's header names its class and method.
//
// A source file is read line by line. Every line goes through the line text rules of texts (cut
// at the line end, tabs expanded to the next multiple of 8 columns, trailing spaces removed) and
// is then cut at 511 characters. A line beginning with "|" is a comment and is dropped. A line
// beginning with anything but a space (an empty line begins with nothing) starts a new entry, a
// method or a class declaration; the indented and empty lines after it belong to that entry.
// Trailing empty lines of an entry are not kept.
//
// The header (the entry's first line) begins with a word that runs to the first space or "("
// outside double quotes. "cls:method" names a method of class cls; a word without ":" names a
// method of the root class `kelp`; class `class` marks a declaration, whose method part is the
// declared class. Each part loses its enclosing double quotes, is cut to 79 characters and is
// folded to lower case. The rest of the header (parameters, or a declaration's elements) stays
// in the stored text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp {

constexpr size_t kSourceLineMax = 511;
constexpr size_t kHeaderNameMax = 79;
// The stored block of a method is closed before a line that would bring the block's bytes so
// far (its 18-byte header included) plus the line's length past this.
constexpr size_t kMethodBlockLimit = 2047;
constexpr size_t kMethodBlockHeader = 18;

// A line of a source file as the reader keeps it.
std::string source_line(const std::string& raw);
inline bool is_comment_line(std::string_view line) { return !line.empty() && line[0] == '|'; }
inline bool starts_entry(std::string_view line) { return !line.empty() && line[0] != ' ' && line[0] != '|'; }

// The first word of a header, from its first non-space character (what the message window shows
// while the entry is stored).
std::string_view header_first_word(std::string_view header);

// A-Z folded to lower case (names are bytes of the OEM set; only A-Z have a lower case here).
std::string fold_case(std::string_view text);
// A class or method name as it is kept: cut to 79 characters and folded.
inline std::string fold_name(std::string_view name) { return fold_case(name.substr(0, kHeaderNameMax)); }

struct EntryNames {
    std::string cls;      // lower case; "kelp" when the header names no class
    std::string method;   // lower case; for a declaration, the declared class
    bool declaration() const { return cls == "class"; }
};
EntryNames parse_entry_header(std::string_view header);

// The first line of each block of a stored method whose lines (without their line ends) are
// given: a block is closed before the line that would carry it past kMethodBlockLimit. The
// first block starts at line 0; no lines give no blocks.
std::vector<size_t> method_block_starts(const std::vector<std::string>& lines);

// The entries of a source file, one after another. next_line gives the file's raw lines (false
// at the end of the file); each entry comes back as its lines, the header first, without
// trailing empty lines. Indented lines before the first header make an entry of their own,
// named by the first word of its first line.
class SourceEntries {
public:
    explicit SourceEntries(std::function<bool(std::string*)> next_line) : next_line_(std::move(next_line)) {}
    // The next entry; false when the file holds no more. With `numbers`, the line of the file
    // (counted from 1) that each line of the entry came from.
    bool next(std::vector<std::string>* entry, std::vector<int>* numbers = nullptr);

private:
    std::function<bool(std::string*)> next_line_;
    std::string pending_;        // a header already read: the start of the next entry
    int pending_number_ = 0;
    bool have_pending_ = false;
    bool ended_ = false;
    int lines_read_ = 0;
};

}  // namespace kelp
