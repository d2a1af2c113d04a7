// The prepared form of a method line.
//
// A line is tokenized in literal mode and prepared once, on its first execution: the "|" cuts the
// token list, "and"/"or" become "&&"/"??", adjacent one-character operators are joined, a single
// "=" after a keyword becomes "==" (except in a For line), labelled tokens become method or
// built-in calls and unlabelled built-ins keywords. The prepared mark is the image flag 0x04:
// any other reader of the line's words (the Word built-ins) finds it set, drops the elements and
// splits the line again, which clears the mark, and the line is prepared again at its next
// execution.
//
// What evaluation needs beyond the token elements (the kind of each token, the operator code,
// the handler of a built-in, the method a call resolved to) sits in a tail placed after the element array in the same block, so it lives and dies with
// the elements; a tail that does not match its line is never used.
#pragma once

#include <cstdint>
#include <vector>

#include "object/builtins.h"
#include "object/image.h"

namespace kelp {

enum TokenKind : uint8_t {
    TK_CONST,      // pushed unchanged
    TK_VAR,        // a variable of the frame
    TK_OP,         // an operator
    TK_SEP,        // "," "." ";": skipped
    TK_OPEN,       // "("
    TK_CLOSE,      // ")"
    TK_BRACE,      // a brace group: a one-line method of its own
    TK_BUILTIN,    // a built-in call or keyword (handler known)
    TK_METHOD,     // a method call of a named class
    TK_POLY,       // a method call whose class comes from the first argument
};

// Operator codes.
enum OpCode : uint8_t {
    OP_NONE,
    OP_MEMBER,     // ->
    OP_LBRACKET,   // [
    OP_RBRACKET,   // ]
    OP_MUL, OP_DIV, OP_MOD,
    OP_ADD, OP_SUB,
    OP_LT, OP_GT, OP_LE, OP_GE, OP_EQ, OP_NE,
    OP_BAND,       // &
    OP_BOR,        // ?
    OP_TILDE,      // ~ (complement; between two values: exclusive or)
    OP_AND,        // &&
    OP_OR,         // ??
    OP_ASSIGN,     // =
    OP_NOT,        // ! (prefix only)
    OP_INC,        // ++
    OP_DEC,        // --
    OP_INERT,      // "#" and the compound forms ("+=" ...): marked, applied by no level
};
// The code of an operator's text ("" or an unknown text gives OP_NONE).
OpCode op_code_of(const char* text);

struct TokenExtra {
    BuiltinFn fn;            // TK_BUILTIN
    Value method_text;       // TK_METHOD / TK_POLY: the text the call resolved to
    Value method_class;      // ... for this class
    uint32_t method_gen;     // ... while the method lookup generation was this
    uint16_t argc;           // TK_BUILTIN
    uint8_t kind;            // TokenKind
    uint8_t op;              // OpCode of a TK_OP; a header token's HeaderRole
};

// What each token of a method header is to the parameter list.
enum HeaderRole : uint8_t {
    HR_SKIP,           // the method's own name, "(", ",", ")" and other marks
    HR_PARAMETER,      // a parameter name
    HR_BY_REFERENCE,   // "*": the next parameter is passed by reference
};

enum LineWord : uint8_t { LW_BLANK = 0x01, LW_ELSE = 0x02, LW_CASE = 0x04, LW_NEW = 0x08 };

// The tail of a prepared line, or none when the line is not prepared (or its tail does not
// match the line).
TokenExtra* prepared_extras(Image* line);
inline bool line_is_prepared(Image* line) { return prepared_extras(line) != nullptr; }

// Tokenizes (literal mode) and prepares the line; returns its extras (none only when memory
// failed; a line without tokens has an empty tail).
TokenExtra* prepare_line(Image* line);

// The extras of a prepared line, preparing it first when needed.
TokenExtra* ensure_prepared(Image* line);
// The tokens and extras a line of this text is prepared into, made apart from any line: the
// line's own preparation, except that a call with a label is not looked up (it is a method
// call, TK_METHOD or TK_POLY, with no method yet). False when memory failed.
bool detached_tokens(const char* text, std::vector<Element>* tokens, std::vector<TokenExtra>* extras);
// The roles of a method header's tokens when the header was prepared (ensure_header_tokens),
// else none.
TokenExtra* prepared_header_tokens(Image* header);

// A method header's tokens (literal mode, labels folded, nothing joined or looked up), kept with
// the header line the same way, each with its HeaderRole in `op`; the parameter list starts
// after the first word and ends at a "|".
TokenExtra* ensure_header_tokens(Image* header);

// Whether a token is the one-character string c (not quoted).
bool token_is_char(const Element& e, char c);

// Whether the line's first word is `word` (a keyword line such as Else or Case).
bool line_starts_with_word(const char* text, const char* word);

}  // namespace kelp
