// The interim line splitter and the split-on-demand of text lines.
#include "object/line_splitter.h"

#include <cstring>

#include "base/run_state.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp {

namespace {
SplitLineFn g_splitter = simple_split_line;

// Appends one word of `len` characters at `column`.
bool add_word(Image* line, const char* word, size_t len, size_t column, bool literal) {
    if (line->count >= line->capacity && !grow_image(line, line->count + 2)) return false;
    Element& e = line->elements[line->count];
    std::memset(&e, 0, sizeof e);
    char buf[255];   // a word stays a string Value (at most 254 characters)
    if (len >= sizeof buf) len = sizeof buf - 1;
    std::memcpy(buf, word, len);
    buf[len] = 0;
    char* value = buf;
    if (char* colon = std::strchr(buf, ':'); colon && colon != buf) {
        *colon = 0;
        for (char* p = buf; *p; ++p)
            if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
        stoklong_plain(buf, &e.label);
        value = colon + 1;
    }
    if (literal) {
        bool saved = run_flag(RF_LITERAL);
        set_run_flag(RF_LITERAL);
        stoklong(value, &e.value);
        if (!saved) clear_run_flag(RF_LITERAL);
    } else {
        stoklong_plain(value, &e.value);
    }
    e.column = static_cast<uint8_t>(column > 255 ? 255 : column);
    if (!e.value.is_string_type() || is_null(&e.value)) e.flags |= WF_NOT_STRING;
    ++line->count;
    return true;
}
}  // namespace

void set_line_splitter(SplitLineFn fn) { g_splitter = fn ? fn : simple_split_line; }
SplitLineFn line_splitter() { return g_splitter; }

bool simple_split_line(Image* line, bool literal) {
    if (!line || !line->text) return true;
    bool was_splitting = run_flag(RF_SPLITTING);
    set_run_flag(RF_SPLITTING);
    bool ok = true;
    const char* t = line->text;
    for (size_t i = 0; t[i] && ok;) {
        if (t[i] == ' ') {
            ++i;
            continue;
        }
        size_t start = i;
        while (t[i] && t[i] != ' ') ++i;
        ok = add_word(line, t + start, i - start, start, literal);
    }
    if (!was_splitting) clear_run_flag(RF_SPLITTING);
    return ok;
}

void split_if_unsplit(Image* line) {
    if (!line || line->head.type() != T_TEXT) return;
    if (line->count == 0 && line->text && line->text[0]) g_splitter(line, false);
}

void ensure_line_words(Image* line) {
    if (!line || line->head.type() != T_TEXT) return;
    if (line->iflags & IF_STALE) {
        line->count = 0;
        line->cursor = 0;
        line->iflags &= static_cast<uint16_t>(~IF_STALE);
    }
    split_if_unsplit(line);
}

}  // namespace kelp
