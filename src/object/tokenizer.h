// Splitting a line of text into tokens: the elements of the line's image.
//
// Word characters are letters, digits, "_", control characters and bytes above 0x7E; "." and
// "\" followed by a word character stay in the word, and so does ":" (the text before the first
// ":" is the token's label). A sign directly before a digit starts a number at the start of the
// line or after a space, ",", "=", "(" or ":", and an exponent's sign after "e" or "E" that
// follows a digit stays in the number. Quotes (double or single) make a constant string up to
// the same quote or the end of the line; "{" starts a brace group up to its matching "}". Every
// other printable character is a token of its own. From a "|" token on, the rest of the line is
// a comment: constants taken as written.
//
// In literal mode (method lines) unquoted values are folded to lower case and text that reads as
// a number becomes a number; quoted strings, brace groups and comments keep their case. Labels
// are always folded to lower case.
#pragma once

#include <cstddef>
#include <string_view>

#include "object/image.h"

namespace kelp {

// Token flags (the word flags of a line's elements).
enum TokenFlag : uint8_t {
    TF_CONST = 0x01,      // never looked up or evaluated
    TF_BUILTIN = 0x04,    // built-in call
    TF_METHOD = 0x08,     // method call
    TF_OPERATOR = 0x10,
    TF_SEPARATOR = 0x40,
    TF_QUOTED = 0x80,
};

// One token of a line as its characters lie in the line: where it begins and ends, its label and
// its value. The tokenizer below makes the line's elements from these; the source checker and the
// editor support read a line's calls, parentheses and positions from them.
struct LineToken {
    enum Kind : uint8_t {
        Word,     // a name or a number, with its label when it has one
        Quoted,   // a quoted string (value without its quotes), with its label when it has one
        Brace,    // a brace group (value with its braces), with its label when it has one
        Char,     // one character of its own: an operator, separator, parenthesis or "|"
    };
    Kind kind = Word;
    size_t start = 0;          // the offset of its first character (the label's, or the quote's)
    size_t end = 0;            // one past its last character (the closing quote or brace)
    bool labelled = false;
    std::string_view label;    // the text before the first ":", as written
    std::string_view value;    // as written: not folded, not converted
    size_t value_start = 0;    // the offset of the value (after the opening quote of a string)
    bool comment = false;      // the "|" that starts a comment, or a token after it
};

// The tokens of a line, one after another, by the rules above. The line's characters must stay
// in place while the scanner reads them.
class LineTokens {
public:
    explicit LineTokens(std::string_view line) : s_(line) {}
    // The next token; false at the end of the line.
    bool next(LineToken* token);

private:
    std::string_view s_;
    size_t i_ = 0;
    bool comment_ = false;
};

// Appends the tokens of line->text to the line's elements (growing the list two at a time).
// Returns false when the line holds more tokens than an image can (error 334 was reported; the
// tokens that fitted are kept).
bool tokenize_line(Image* line, bool literal);

// Whether a byte is a word character.
inline bool is_word_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c < 0x20 ||
           c > 0x7E;
}

}  // namespace kelp
