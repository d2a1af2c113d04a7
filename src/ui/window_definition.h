// Window definitions: the text a window opens with begins with definition lines that make its
// items, menus and settings; the rest of the text is what the window shows.
//
//   Input:"File&name:  ",  Wid:24, Row:2, Col:3, Field:"List->Name"
//   Button:"&Ok", Row:4, Col:42, Wid:14 Default
//     Action:"Watch:Done('Add',List)"
//
// An item line's body begins with a keyword and a colon, then its value, then any number of
// elements, separated by blanks and commas: name:value, or a bare name (a flag, true). A value
// is a double-quoted or single-quoted text (to its quote or the line's end, braces and all), a
// number or a word (to the next blank or comma). Names and keywords are compared without regard
// to case. A body starting with '|' is a comment.
//
// Parsing: empty lines at the start are skipped; the first line left gives the base
// indentation. Each following line at the base or deeper: a comment is skipped; a line that
// is no keyword line ends the definition, and it and every line after it are the rest of the
// text. Lines indented deeper than an item line continue it (their elements join its record),
// but under a menu or mline entry a deeper menu, mline or hline line starts a submenu: those
// lines are parsed the same way into the entry's submenu. A line indented less than the base
// ends the definition too (it is text, not a line to skip).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelp {

enum class DefValueKind : uint8_t { Flag, Quoted, Number, Word };

struct DefElement {
    std::string name;     // lower case
    std::string value;    // as written (without its quotes); "1" for a flag
    DefValueKind kind = DefValueKind::Flag;
};

// One item, menu entry or setting with the elements of its line and its continuation lines.
struct ParseRecord {
    std::string keyword;                 // lower case
    std::string value;
    DefValueKind kind = DefValueKind::Flag;
    std::vector<DefElement> elements;    // after the keyword's own, in order
    std::vector<ParseRecord> submenu;    // a menu entry's sub-entries
    size_t line = 0;                     // of the text (0-based), where it began

    // The element of that name given last, or none.
    const DefElement* element(std::string_view name) const;
    // Its value ("" when not given), as a number (0 when not given or not one; see
    // definition_number), given at all.
    std::string text(std::string_view name) const;
    int number(std::string_view name) const;
    bool has(std::string_view name) const { return element(name) != nullptr; }
};

struct Definition {
    std::vector<ParseRecord> records;
    size_t rest = 0;     // the first line of the rest of the text (the count of lines: none)
};

Definition parse_definition(const std::vector<std::string>& lines);

// A value read as a whole number, as its leading digits say (0 for none), held to -32767 ...
// 32767: rows, columns and sizes of any size a definition may write stay sums that fit.
int definition_number(const std::string& value);

// One line's body as a record: its keyword with its value, and its elements; false when the
// body does not begin with a keyword and a colon.
bool parse_item_line(std::string_view body, ParseRecord* out);
// The elements of a body (a continuation line) appended to `out`.
void parse_elements(std::string_view body, std::vector<DefElement>* out);

// Whether the keyword makes an item, a menu, or sets a window setting.
bool is_item_keyword(std::string_view keyword);
bool is_menu_keyword(std::string_view keyword);      // menu, mline
bool is_setting_keyword(std::string_view keyword);

}  // namespace kelp
