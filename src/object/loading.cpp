// Loading stored records back into memory forms.
#include "object/loading.h"

namespace kelp {

Value* load_object(const Value*) { return nullptr; }
Value* materialise_stored_string(const Value*) { return nullptr; }
bool stored_string_text(const Value*, char*, size_t) { return false; }

}  // namespace kelp
