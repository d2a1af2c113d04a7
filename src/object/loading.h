// Loading stored records back into memory forms, and reading the elements and items of a
// structure's item text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "object/image.h"

namespace kelp {

// Loads the record a reference names (file number not 0) into its memory form, or none. A
// record that fails its checks leaves the Value null (error 405 when it is damaged, or when it
// is invalid and bad records are reported; 406 for more than 256 elements).
Value* load_object(const Value* ref);
// A stored string (type 9) made into an independent string Value, or none.
Value* materialise_stored_string(const Value* v);
// Copies the text of a stored string into buf when it fits; false otherwise.
bool stored_string_text(const Value* v, char* buf, size_t size);

// The item text of the structure record that ref names, as its file holds it now (the values
// the structure had when it was last written). False when the record is no sound structure
// record (never written beyond its placeholder, freed, damaged); nothing is reported.
bool stored_item_text(const Value* ref, std::string* items);

// What loading a structure record of the swap file would give a reference check, worked out
// from its n bytes alone (`record`: its record number). True only when loading it through a Value whose byte 9 (masked with
// 0x3F) is the record's byte 4, given in `head_flags`, reports nothing and gives an image that
// the writer would write back as exactly these bytes: a sound structure record of the current
// form, not a stack frame, with the header and the items the writer makes of such an image.
// Then `references` holds the Values its items read back as that name a record (length above
// 8; all of them objects or variable references of the swap file, none this record), in item
// order, and
// `elements` is its element count.
bool swap_record_references(const uint8_t* rec, size_t n, uint32_t record, std::vector<Value>* references,
                            uint16_t* elements, uint8_t* head_flags);

// Enters a freshly built image in the record cache and gives the image to use from now on:
// an image already cached for the same reference stays (keeping its unsaved text, except
// during a reload) and takes the new image's links; the new image is then freed.
Image* enter_loaded_image(Image* fresh);
// Set while an object is loaded again to take the record's text (object locking).
bool& reload_flag();

// Reads element k's value and label from s's item text. Mode 0 leaves long texts as stored
// strings naming their item; mode 1 makes them independent string blocks. A cursor over s's
// item text, when given, finds the items of elements read in rising order in one pass.
class ItemCursor;
void read_element(int k, int mode, Element* el, Image* s, ItemCursor* cursor = nullptr);
// Reads item i of s's item text into t (s none: the structure a stored string t names). With a
// buffer that holds the item's text, only the text is copied there and the true Value is the
// result. Otherwise the result is t, or the memory form made for it; none for an empty item.
Value* read_item(int i, int mode, char* buffer, size_t size, Value* t, Image* s);

// The block a memory link read back from a record names, when it is a live block of the kind
// the Value says (an object image for an object, a long string block for a string); else none.
Value* validated_memory_link(const Value* v);

}  // namespace kelp
