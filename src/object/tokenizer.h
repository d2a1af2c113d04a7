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
