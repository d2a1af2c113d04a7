// Lines held by the executor.
#include "interp/line_ref.h"

namespace kelp {

namespace {
uint32_t g_renumbered = 0;
}  // namespace

uint32_t line_epoch() { return text_image_epoch() + g_renumbered; }

void line_images_changed() { ++g_renumbered; }

uint32_t line_layout_epoch() { return text_change_epoch() + g_renumbered; }

Image* line_image(const Value* v) {
    if (!v || is_null(v) || v->type() != T_TEXT) return nullptr;
    return text_object_of(v);
}

}  // namespace kelp
