// What the record store asks of the object model above it. The composition root links it once
// at start-up; until then (the store alone, in unit tests) each entry is answered as its comment
// says.
#pragma once

#include <cstdint>

#include "base/value.h"

namespace kelp {

struct ObjectModelLink {
    // Clears every reference that stack frames and the global structures hold to records of
    // file `file` (a class file about to be closed for good). None: nothing is swept.
    void (*sweep_file_references)(uint16_t file) = nullptr;
    // Writes a never-written object or long string, or copies an object of another file, into
    // record file `file`, and makes *key the record reference there; with lower_case a long
    // string is stored lower-cased (as a lower-case string record). False when it cannot.
    // None: such a key cannot be stored.
    bool (*place_key_object)(Value* key, uint16_t file, bool lower_case) = nullptr;
};

void link_object_model(const ObjectModelLink& link);
const ObjectModelLink& object_model_link();

}  // namespace kelp
