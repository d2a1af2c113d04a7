// Helpers for tests of texts: a text made from its lines, and the lines of a text as one string.
#pragma once

#include <initializer_list>
#include <string>

#include "object/text.h"

namespace kelp::testing {

// A new text holding the given lines (made as Text:Add makes them).
inline Image* text_with(std::initializer_list<const char*> lines) {
    Image* first = nullptr;
    Image* last = nullptr;
    for (const char* l : lines) {
        last = add_line(l, last);
        if (!first) first = last;
    }
    return first;
}

// Every line of the text, joined by "|".
inline std::string lines_of(Image* line) {
    std::string out;
    Image* first = text_first_line(line);
    uint32_t last = text_last_index(first);
    for (uint32_t n = 0; first && n <= last; ++n) {
        Image* l = text_line(first, n);
        if (n) out += '|';
        out += l ? text_line_of(l) : "<missing>";
    }
    return out;
}

}  // namespace kelp::testing
