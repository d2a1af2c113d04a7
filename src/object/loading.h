// Loading stored records back into memory forms.
#pragma once

#include <cstddef>

#include "object/image.h"

namespace kelp {

// Loads the record a reference names (file number not 0) into its memory form, or none.
Value* load_object(const Value* ref);
// A stored string (type 9) made into an independent string Value, or none.
Value* materialise_stored_string(const Value* v);
// Copies the text of a stored string into buf when it fits; false otherwise.
bool stored_string_text(const Value* v, char* buf, size_t size);

}  // namespace kelp
