// Object images in memory: creating, growing, clearing and releasing structures, arrays and
// text lines.
#pragma once

#include <cstdint>

#include "object/image.h"

namespace kelp {

// An image holds at most this many elements.
constexpr int kMaxElements = 256;

// A new image of type t with room for `capacity` elements. A text of up to 255 characters is
// kept inline after the image, a longer one in its own block ("Array Text"). Without `previous`
// the image is a new object (or the first line of a new text); with it the image becomes the
// line after `previous` in the same text. Returns none when memory or the capacity fails.
Image* create_object(int capacity, uint8_t type, const char* text, Image* previous, const char* tag);

// A stack frame's image: what create_object(capacity, T_STRUCT, none, none, tag) makes, with
// its two blocks taken from the allocator's stash of dropped frames (far_alloc_reusing).
Image* create_frame_image(int capacity, const char* tag);
// Clears and frees a frame's image as clear_contents and free_object do, its blocks going back
// to that stash (far_free_for_reuse).
void free_frame_image(Image* im);
// What making a frame image of `capacity` elements and freeing it at once, its handle taken,
// leaves behind, without the image (far_pass_frame_blocks); false, with nothing done, when its
// blocks would not come straight back from the stash.
bool pass_frame_image(int capacity);

// Makes room for at least `wanted` elements; more than 256 is error 334 and false.
bool grow_image(Image* im, int wanted);

// Drops the image's elements and its text (the image itself stays), releasing first the
// temporary objects its elements own and, for a large array, its pages.
void clear_contents(Image* im);
// Drops the elements and the text only: what they named stays (the record still names it).
void drop_contents(Image* im);
// Releases the image, its text and its element array; it leaves the record cache first.
void free_object(Image* im);
// The epochs of line images, each kept as a count of its own so that reading one is one load:
// `image` moves every time a text line image is freed; `change` whenever `image` does, the bytes
// of a line's text change or a line is added to a text; `line` whenever `image` does or the
// executor renumbers lines under a running method; `layout` whenever `change` or `line` does.
struct TextEpochs {
    uint32_t image = 0;
    uint32_t change = 0;
    uint32_t line = 0;
    uint32_t layout = 0;
};
inline TextEpochs g_text_epochs;
// Moves every time a text line image is freed: whoever keeps a pointer to a line image (the
// line executor) compares it and finds the line again from its Value when it moved.
inline uint32_t text_image_epoch() { return g_text_epochs.image; }
// Moves whenever the bytes of a line's text change, a line is added to a text or a line image
// is freed: what was derived from lines (a prepared line's tokens, the executor's next lines)
// is trusted only while it stays the same.
inline uint32_t text_change_epoch() { return g_text_epochs.change; }
void note_text_change();
// Lines were renumbered under a running method (moves the line and layout epochs).
void note_lines_renumbered();
// Moves whenever the elements of a stack frame are deleted, inserted, renamed or replaced other
// than by pushing onto its end (the word built-ins, moving a structure into it): the variable
// positions prepared lines remember are trusted only while it stays the same.
inline uint32_t g_frame_layout_epoch = 0;
inline void note_layout_change(const Image* im) {
    if (im && (im->iflags & IF_FRAME)) ++g_frame_layout_epoch;
}
// Releases what a memory head stands for: the contents of an object, its image when it was
// never written, or its record when it was.
void release_value(Value* head);

// Replaces the image's text buffer by a copy of `text` (none for empty text) and recomputes
// the indentation.
void set_image_text(Image* im, const char* text, const char* tag);
// Number of leading spaces of a text.
uint16_t leading_spaces(const char* text);

// Marks an image changed.
inline void mark_changed(Image* im) {
    if (im) im->iflags |= IF_CHANGED;
}

// The class name of a structure: the text of element 0's label, or none.
const char* class_name_of(const Image* im);

}  // namespace kelp
