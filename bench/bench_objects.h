// Objects the benchmarks make.
#pragma once

#include <string>

#include "object/elements.h"
#include "object/structure.h"
#include "object/writing.h"

namespace kelp::bench {

// A structure stored in the swap file (written at the next flush), holding its number and a long
// string, so that nothing in it names another object.
inline Value stored_structure(int i) {
    Image* im = create_object(4, T_STRUCT, nullptr, nullptr, "bench");
    im->count = 1;
    Value v;
    copy_value(&v, &im->head);
    set_element_int(&v, "n", i);
    std::string text = "the long string of structure number " + std::to_string(i);
    set_element_text(&v, "text", text.c_str());
    make_stored(1, &v);
    return v;
}

}  // namespace kelp::bench
