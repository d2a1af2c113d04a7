// Text values.
#include "object/text.h"

namespace kelp {

Value* make_text_object(const char*, const char*, bool) { return nullptr; }

const char* text_line_of(const Image* line) { return line && line->text ? line->text : ""; }

}  // namespace kelp
