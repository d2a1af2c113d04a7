// A line of a method text held by the executor: its Value (which survives a flush and an edit
// of the text) and its image while that stays valid. Line images can be freed by the flush and
// renumbered by edits, so the image pointer is trusted only while the line epoch is unchanged;
// otherwise the line is found again from its Value.
#pragma once

#include <cstdint>

#include "base/value_copy.h"
#include "object/image.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp {

// Moves whenever line images may have been freed or renumbered.
inline uint32_t line_epoch() { return g_text_epochs.line; }
// Lines were renumbered (an edit under a running method).
void line_images_changed();
// Moves whenever line_epoch does and whenever a text changed: what was derived from the order
// and the texts of lines (the next line that is not blank) holds while it stays.
inline uint32_t line_layout_epoch() { return g_text_epochs.layout; }

// The image of a line Value (none when it cannot be found).
Image* line_image(const Value* v);

struct LineRef {
    Value v{};
    Image* im = nullptr;
    uint32_t epoch = 0;

    void set(Image* line) {
        im = line;
        epoch = line_epoch();
        if (line) fast_copy(&v, &line->head);
        else v.clear();
    }
    void set_value(const Value* line) {
        fast_copy(&v, line);
        im = nullptr;
        epoch = 0;
    }
    Image* get() {
        if (im && epoch == line_epoch()) return im;
        im = line_image(&v);
        epoch = line_epoch();
        return im;
    }
    bool empty() const { return is_null(&v); }
};

}  // namespace kelp
