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

// Enters a freshly built image in the record cache and gives the image to use from now on:
// an image already cached for the same reference stays (keeping its unsaved text, except
// during a reload) and takes the new image's links; the new image is then freed.
Image* enter_loaded_image(Image* fresh);
// Set while an object is loaded again to take the record's text (object locking).
bool& reload_flag();

}  // namespace kelp
