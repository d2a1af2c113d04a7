// Text values: multi-line texts stored in blocks.
//
// The text Part proper (blocks, loading lines, the Text built-ins) is a later task; until it
// lands the functions below work on texts held in memory, as each comment says.
#pragma once

#include "object/image.h"

namespace kelp {

// A new text object whose only line is `line`; written to the swap file at once when asked.
// (Text objects come with the text Part; until then none.)
Value* make_text_object(const char* line, const char* tag, bool write_now);
// The text of the line an image holds ("" when it has none).
const char* text_line_of(const Image* line);
// The line after `line` of its text, or none. Follows the lines held in memory; lines that
// only exist in their text's stored blocks are reached once the text Part loads them.
Image* next_text_line(Image* line);
// A temporary one-line text holding `text`, for treating a Value as words; released with
// release_temporary_line().
Image* make_temporary_line(const char* text);
void release_temporary_line(Image* line);

}  // namespace kelp
