// Lines held by the executor.
#include "interp/line_ref.h"

namespace kelp {

void line_images_changed() { note_lines_renumbered(); }

Image* line_image(const Value* v) {
    if (!v || is_null(v) || v->type() != T_TEXT) return nullptr;
    return text_object_of(v);
}

}  // namespace kelp
