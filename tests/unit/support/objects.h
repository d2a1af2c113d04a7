// Helpers for tests of the object model: structures and lines made in memory, and the words
// of an element list as one text.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "object/elements.h"
#include "object/image.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp::testing {

// A structure of class `cls` (element 0 labelled with the class name), never written.
inline Image* new_structure(const char* cls, int capacity = 2) {
    Image* im = create_object(capacity, T_STRUCT, nullptr, nullptr, "test");
    im->count = 1;
    stoklong_plain(cls, &im->elements[0].label);
    return im;
}

// The Value that names an image (a copy of its head).
inline Value ref_of(const Image* im) {
    Value v;
    copy_value(&v, &im->head);
    return v;
}

// The values (or labels) of elements [first, count) joined by spaces; an empty one shows as "_".
inline std::string joined(const Image* im, bool labels = false, int first = 0) {
    std::string out;
    for (int k = first; k < im->count; ++k) {
        const Value& v = labels ? im->elements[k].label : im->elements[k].value;
        const char* t = text_of(&v);
        if (!out.empty()) out += ' ';
        out += (t && *t) ? t : "_";
    }
    return out;
}

// The Value of a new structure with members given as (name, text of the value); a null text
// makes a member whose value is null.
inline Value structure_with(std::initializer_list<std::pair<const char*, const char*>> members) {
    Image* im = new_structure("test", static_cast<int>(members.size()) + 1);
    Value v = ref_of(im);
    for (const auto& [name, text] : members) set_element_text(&v, name, text);
    return v;
}

}  // namespace kelp::testing
