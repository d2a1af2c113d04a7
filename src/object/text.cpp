// Text values.
#include "object/text.h"

#include "object/structure.h"

namespace kelp {

Value* make_text_object(const char*, const char*, bool) { return nullptr; }

const char* text_line_of(const Image* line) { return line && line->text ? line->text : ""; }

Image* next_text_line(Image* line) { return line ? line->next_line : nullptr; }

Image* make_temporary_line(const char* text) { return create_object(0, T_TEXT, text, nullptr, "textadd"); }

void release_temporary_line(Image* line) {
    if (!line) return;
    clear_contents(line);
    free_object(line);
}

}  // namespace kelp
