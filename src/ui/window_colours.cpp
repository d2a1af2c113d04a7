// Program-text colouring: text written as method source gets its foreground colours from the
// kinds of its tokens, as the tokenizer of method lines splits them.
#include <cstring>

#include "interp/method_lookup.h"
#include "object/text.h"
#include "object/tokenizer.h"
#include "object/value_access.h"
#include "ui/window_output.h"

namespace kelp {

namespace {

enum TokenColour : int { KIND_CALL, KIND_SEPARATOR, KIND_QUOTED, KIND_OPERATOR, KIND_CONSTANT, KIND_PLAIN, KIND_COMMENT };

// Foregrounds of the kinds on a dark background and on a light one.
constexpr uint8_t kOnDark[] = {11, 8, 9, 5, 14};
constexpr uint8_t kOnLight[] = {3, 0, 1, 5, 2};

char single_char(const Element& e) {
    if (e.flags & TF_QUOTED) return 0;
    const Value& v = e.value;
    if ((v.type() == T_STRING || v.type() == T_LSTRING) && v.len() == 2) return v.inline_text()[0];
    return 0;
}

int kind_of(const Element& e) {
    if (e.flags & TF_QUOTED) return KIND_QUOTED;
    char c = single_char(e);
    if (c == '|') return KIND_COMMENT;
    if (c == '(' || c == ')' || c == ',' || c == '.' || c == ';') return KIND_SEPARATOR;
    if (c && std::strchr("[]<=#>*&-+/%?~!^", c)) return KIND_OPERATOR;
    if (!is_null(&e.label)) return KIND_CALL;
    uint8_t t = e.value.type();
    if (is_null(&e.value) || t == T_FLOAT || t == T_INT || t == T_TEXT || t == T_VARREF) return KIND_CONSTANT;
    if (e.value.is_string_type()) {
        std::string word = text_copy(&e.value);
        if (find_builtin(nullptr, word.c_str(), nullptr, nullptr)) return KIND_CALL;
    }
    return KIND_PLAIN;
}

}  // namespace

void program_text_attributes(const char* text, size_t n, uint8_t attr, uint8_t* out) {
    std::memset(out, attr, n);
    std::string source(text, n);
    // The tokenizer counts columns in a line of up to 255 characters.
    if (source.size() > 255) source.resize(255);
    Image* line = make_temporary_line(source.c_str());
    if (!line) return;
    line->count = 0;
    tokenize_line(line, true);
    uint8_t background = attr & 0xF0;
    const uint8_t* colours = attr < 0x90 ? kOnDark : kOnLight;
    for (int k = 0; k < line->count; ++k) {
        const Element& e = line->elements[k];
        int kind = kind_of(e);
        if (kind == KIND_COMMENT) break;
        if (kind == KIND_PLAIN) continue;
        uint8_t fg = colours[kind];
        if (fg == background >> 4) fg = 15;
        // A quoted string's column is that of its first character inside the quotes.
        size_t from = (e.flags & TF_QUOTED) && e.column > 0 ? e.column - 1u : e.column;
        size_t to = k + 1 < line->count ? line->elements[k + 1].column : source.size();
        for (size_t c = from; c < to && c < n; ++c) out[c] = static_cast<uint8_t>(background | fg);
    }
    release_temporary_line(line);
}

}  // namespace kelp
