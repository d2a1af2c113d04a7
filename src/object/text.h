// Text values: multi-line texts stored in blocks.
#pragma once

#include "object/image.h"

namespace kelp {

// A new text object whose only line is `line`; written to the swap file at once when asked.
Value* make_text_object(const char* line, const char* tag, bool write_now);
// The text of the line an image holds ("" when it has none).
const char* text_line_of(const Image* line);

}  // namespace kelp
