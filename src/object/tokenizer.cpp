// The tokenizer of method lines, class declarations and the words of texts.
#include "object/tokenizer.h"

#include <cstring>
#include <string>

#include "base/run_state.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp {

namespace {

constexpr size_t kMaxWord = 254;   // a word stays one string Value

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

struct TokenText {
    const char* value = nullptr;   // the value's characters (not NUL-terminated)
    size_t value_len = 0;
    const char* label = nullptr;
    size_t label_len = 0;
    size_t column = 0;
    bool quoted = false;
    bool literal = false;          // the value is taken in literal mode
    bool comment = false;
};

bool add_token(Image* line, const TokenText& t) {
    if (line->count >= line->capacity && !grow_image(line, line->count + 2)) return false;
    Element& e = line->elements[line->count];
    std::memset(&e, 0, sizeof e);
    if (t.label) {
        char label[kMaxWord + 1];
        size_t n = t.label_len > kMaxWord ? kMaxWord : t.label_len;
        for (size_t k = 0; k < n; ++k) {
            char c = t.label[k];
            label[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        label[n] = 0;
        stoklong_plain(label, &e.label);
    }
    // A quoted string may be long (a text object); a word is cut to one string Value.
    size_t n = t.value_len;
    if (!t.quoted && n > kMaxWord) n = kMaxWord;
    std::string work(t.value, n);
    if (t.literal) {
        bool was_literal = run_flag(RF_LITERAL);
        set_run_flag(RF_LITERAL);
        stoklong(work.data(), &e.value);
        if (!was_literal) clear_run_flag(RF_LITERAL);
    } else {
        stoklong_plain(work.c_str(), &e.value);
    }
    e.column = static_cast<uint8_t>(t.column > 255 ? 255 : t.column);
    if (t.quoted) e.flags |= TF_CONST | TF_QUOTED;
    if (t.comment || !e.value.is_string_type() || is_null(&e.value)) e.flags |= TF_CONST;
    ++line->count;
    return true;
}

// End of a quoted string that starts at i (the quote): the index of the closing quote, or n.
size_t quote_end(const char* s, size_t i, size_t n) {
    size_t j = i + 1;
    while (j < n && s[j] != s[i]) ++j;
    return j;
}

// End of a brace group that starts at i: one past its matching "}", or n.
size_t brace_end(const char* s, size_t i, size_t n) {
    int depth = 0;
    for (size_t j = i; j < n; ++j) {
        if (s[j] == '{') ++depth;
        else if (s[j] == '}' && --depth == 0) return j + 1;
    }
    return n;
}

bool sign_starts_number(const char* s, size_t i, size_t n) {
    if ((s[i] != '+' && s[i] != '-') || i + 1 >= n || !is_digit(static_cast<unsigned char>(s[i + 1]))) return false;
    return i == 0 || std::strchr(" ,=(:", s[i - 1]) != nullptr;
}

bool starts_word(const char* s, size_t i, size_t n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (is_word_char(c)) return true;
    if ((c == '.' || c == '\\') && i + 1 < n && is_word_char(static_cast<unsigned char>(s[i + 1]))) return true;
    return sign_starts_number(s, i, n);
}

}  // namespace

bool LineTokens::next(LineToken* t) {
    const char* s = s_.data();
    const size_t n = s_.size();
    while (i_ < n && s[i_] == ' ') ++i_;
    if (i_ >= n) return false;
    *t = LineToken{};
    const size_t i = i_;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    t->start = i;
    t->comment = comment_;
    if (c == '"' || c == '\'') {
        size_t j = quote_end(s, i, n);
        t->kind = LineToken::Quoted;
        t->value_start = i + 1;
        t->value = std::string_view(s + i + 1, j - i - 1);
        i_ = t->end = j < n ? j + 1 : j;
        return true;
    }
    if (c == '{') {
        size_t j = brace_end(s, i, n);
        t->kind = LineToken::Brace;
        t->value_start = i;
        t->value = std::string_view(s + i, j - i);
        i_ = t->end = j;
        return true;
    }
    if (!starts_word(s, i, n)) {
        // A character of its own: operators, separators, parentheses, "|".
        if (c == '|') comment_ = t->comment = true;
        t->kind = LineToken::Char;
        t->value_start = i;
        t->value = std::string_view(s + i, 1);
        i_ = t->end = i + 1;
        return true;
    }
    // A word, with an optional label before its first ":".
    size_t j = i + 1;
    size_t value_start = i;
    while (j < n) {
        unsigned char d = static_cast<unsigned char>(s[j]);
        if (is_word_char(d)) {
            ++j;
        } else if ((d == '.' || d == '\\') && j + 1 < n && is_word_char(static_cast<unsigned char>(s[j + 1]))) {
            ++j;
        } else if (d == ':') {
            if (!t->labelled) {
                t->labelled = true;
                t->label = std::string_view(s + i, j - i);
                value_start = j + 1;
                ++j;
                // The value may be a quoted string or a brace group.
                if (j < n && (s[j] == '"' || s[j] == '\'')) break;
                if (j < n && s[j] == '{') break;
                if (sign_starts_number(s, j, n)) ++j;
            } else {
                ++j;
            }
        } else if ((d == '+' || d == '-') && j >= i + 2 && (s[j - 1] == 'e' || s[j - 1] == 'E') &&
                   is_digit(static_cast<unsigned char>(s[j - 2]))) {
            ++j;   // the sign of an exponent
        } else {
            break;
        }
    }
    if (t->labelled && j < n && j == value_start && (s[j] == '"' || s[j] == '\'' || s[j] == '{')) {
        // A label written before a quoted string or a brace group.
        if (s[j] == '{') {
            size_t k = brace_end(s, j, n);
            t->kind = LineToken::Brace;
            t->value_start = j;
            t->value = std::string_view(s + j, k - j);
            i_ = t->end = k;
        } else {
            size_t k = quote_end(s, j, n);
            t->kind = LineToken::Quoted;
            t->value_start = j + 1;
            t->value = std::string_view(s + j + 1, k - j - 1);
            i_ = t->end = k < n ? k + 1 : k;
        }
        return true;
    }
    t->kind = LineToken::Word;
    t->value_start = value_start;
    t->value = std::string_view(s + value_start, j - value_start);
    i_ = t->end = j;
    return true;
}

bool tokenize_line(Image* line, bool literal) {
    if (!line || !line->text) return true;
    bool was_splitting = run_flag(RF_SPLITTING);
    set_run_flag(RF_SPLITTING);
    // The text may move while tokens are added (a stored string cache entry, a reload): work on
    // a copy.
    std::string copy(line->text);
    LineTokens scan(copy);
    LineToken token;
    bool ok = true;
    while (ok && scan.next(&token)) {
        TokenText t;
        // An unlabelled quoted string's column is that of its value, after the quote.
        t.column = token.kind == LineToken::Quoted && !token.labelled ? token.start + 1 : token.start;
        t.comment = token.comment;
        t.value = token.value.data();
        t.value_len = token.value.size();
        if (token.labelled) {
            t.label = token.label.data();
            t.label_len = token.label.size();
        }
        t.quoted = token.kind == LineToken::Quoted;
        t.literal = literal && !token.comment && (token.kind == LineToken::Word || token.kind == LineToken::Char);
        ok = add_token(line, t);
    }
    if (!was_splitting) clear_run_flag(RF_SPLITTING);
    return ok;
}

}  // namespace kelp
