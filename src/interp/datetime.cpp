// Dates and times.
#include "interp/datetime.h"

namespace kelp {

const char* date_default_text(int32_t) { return nullptr; }
const char* time_default_text(int32_t) { return nullptr; }

}  // namespace kelp
