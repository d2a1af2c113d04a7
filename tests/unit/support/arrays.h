// Helpers for tests of arrays: an array made from texts, and its items as one string.
#pragma once

#include <string>
#include <vector>

#include "object/array.h"
#include "object/value_access.h"

namespace kelp::testing {

// A new array holding the texts given at indexes 1, 2, ...
inline Image* new_array_of(const std::vector<std::string>& items) {
    Image* a = new_array();
    int32_t i = 0;
    for (const std::string& s : items) stoklong_plain(s.c_str(), &array_element(a, ++i)->value);
    return a;
}

// The texts at indexes 1 to the length joined by `sep`, "_" for null ("<none>" for no array).
inline std::string items_of(Image* a, char sep = ' ') {
    if (!is_array_image(a)) return "<none>";
    std::string out;
    for (int32_t i = 1; i <= array_length(a); ++i) {
        Element* e = array_element_if_present(a, i);
        const char* t = e ? text_of(&e->value) : nullptr;
        if (i > 1) out += sep;
        out += (t && *t) ? t : "_";
    }
    return out;
}

}  // namespace kelp::testing
