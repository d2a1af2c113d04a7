// Pages of stored arrays in the index of their record file.
//
// Interim: until the index and the structure writer are connected, no array is ever written,
// so every array keeps its pages in its in-memory chain (array.cpp) and none of the steps
// below is reached with a stored array.
#include "object/array_storage.h"

namespace kelp {

bool array_has_file(const Image* a) { return a && !a->head.memlink() && a->head.file() != 0; }
void make_array_stored(Image*) {}
Image* stored_page(Image*, int32_t) { return nullptr; }
bool store_page(Image*, Image*, int32_t) { return false; }
void remove_page_entry(Image*, int32_t) {}
void delete_page_record(const Value*) {}
std::vector<int32_t> stored_page_numbers(Image*) { return {}; }

}  // namespace kelp
