// Object images: create, grow, clear, free and release.
#include "object/structure.h"

#include <cstring>

#include "base/errors.h"
#include "object/array.h"
#include "object/caches.h"
#include "base/memory.h"
#include "object/loading.h"
#include "object/text.h"
#include "object/value_access.h"
#include "store/record_file.h"
#include "object/deletion.h"
#include "object/interpreter_link.h"

namespace kelp {


uint16_t leading_spaces(const char* text) {
    uint16_t n = 0;
    if (text)
        while (text[n] == ' ' && n < 0xFFFF) ++n;
    return n;
}

namespace {

// A text changed: the change and layout epochs move.
void count_text_change() {
    ++g_text_epochs.change;
    ++g_text_epochs.layout;
}


void release_text_buffer(Image* im, const char* caller) {
    if (im->text && !im->text_inline()) far_free(caller, im->text);
    im->text = nullptr;
}

}  // namespace

void set_image_text(Image* im, const char* text, const char* tag) {
    if (!im) return;
    note_text_change();
    note_text_written(im);
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0) {
        release_text_buffer(im, "KQT");
        im->indentation = 0;
        return;
    }
    // The inline buffer is reused when the new text fits in it; it was sized for the first text.
    size_t inline_room = block_size(im) > kImageBaseSize ? block_size(im) - kImageBaseSize : 0;
    if (im->text_inline() && n + 1 <= inline_room) {
        std::memmove(im->inline_text, text, n + 1);
    } else {
        char* copy = static_cast<char*>(far_alloc(n + 1, tag));
        if (!copy) return;
        std::memcpy(copy, text, n + 1);
        release_text_buffer(im, "KQT");
        im->text = copy;
    }
    im->indentation = leading_spaces(im->text);
}

Image* create_object(int capacity, uint8_t type, const char* text, Image* previous, const char* tag) {
    size_t len = text ? std::strlen(text) : 0;
    size_t n = len + 1;
    if (n > 256) n = 0;   // the text gets a block of its own
    auto* im = static_cast<Image*>(far_alloc(kImageBaseSize + (n ? n : 1), tag));
    if (!im) return nullptr;
    im->head.set_datum(block_handle(im));
    im->head.set_len(32);
    im->head.set_tf(static_cast<uint8_t>(type | F_HEAD | F_MEMLINK));
    if (len > 0) {
        if (n > 0) {
            std::memcpy(im->inline_text, text, n);
            im->text = im->inline_text;
        } else {
            im->text = static_cast<char*>(far_alloc(len + 1, "Array Text"));
            if (im->text) std::memcpy(im->text, text, len + 1);
        }
        im->indentation = leading_spaces(im->text);
    }
    if (capacity > 0 && !grow_image(im, capacity)) {
        free_object(im);
        return nullptr;
    }
    if (!previous) {
        im->iflags |= IF_FIRST;
        im->first_line = im;
        return im;
    }
    // A new line after `previous` of the same text.
    count_text_change();
    Value& h = im->head;
    h.set_file(previous->head.file());
    h.set_elem(static_cast<uint16_t>(previous->head.elem() + 1));
    h.set_tf(static_cast<uint8_t>(previous->head.tf() | F_HEAD));
    if (!previous->head.memlink()) {
        h.set_datum(previous->head.datum());
        im = enter_loaded_image(im);
    }
    previous->next_line = im;
    Image* first = previous->first_line;
    if (!first) {
        // The previous line lost its link to line 0 (a flush drops it): find line 0 through
        // the record cache.
        Value key;
        copy_value(&key, &previous->head);
        key.set_elem(0);
        key.set_len(32);
        first = object_of(&key);
        previous->first_line = first;
    }
    im->first_line = first;
    if (first && first != im && first->head.type() == T_TEXT) {
        uint32_t line = im->head.elem();
        if (line > first->line_count()) {
            first->set_line_count(line);
            first->iflags |= IF_CHANGED | IF_REWRITE;
        }
    }
    if (im != im->first_line) im->iflags &= static_cast<uint16_t>(~IF_FIRST);
    return im;
}

bool grow_image(Image* im, int wanted) {
    if (!im) return false;
    if (im->capacity >= wanted) return true;
    if (wanted > kMaxElements) {
        raise_error(334, "256", "elements in structure or line");
        return false;
    }
    auto* el = static_cast<Element*>(far_alloc(sizeof(Element) * static_cast<size_t>(wanted), "Array Words"));
    if (!el) return false;
    if (im->elements) {
        std::memcpy(el, im->elements, sizeof(Element) * im->count);
        far_free("OWI", im->elements);
    }
    im->elements = el;
    im->capacity = static_cast<uint16_t>(wanted);
    return true;
}

namespace {

// A block of an image going back to the allocator: through the quarantine, or (kReuse, the
// blocks of stack frames) to the stash from which the next frame takes its blocks.
template <bool kReuse>
void release_block(const char* caller, void* data) {
    if (kReuse) far_free_for_reuse(caller, data);
    else far_free(caller, data);
}

template <bool kReuse>
void drop_contents_as(Image* im) {
    im->iflags &= static_cast<uint16_t>(~(IF_CHANGED | IF_PREPARED));
    release_text_buffer(im, "KQT");
    if (im->elements) release_block<kReuse>("KQW", im->elements);
    im->elements = nullptr;
    im->count = im->cursor = im->capacity = 0;
}

template <bool kReuse>
void free_object_as(Image* im) {
    if (im->head.type() == T_TEXT) {
        if (interpreter_link().text_changing) interpreter_link().text_changing();
        ++g_text_epochs.image;
        ++g_text_epochs.change;
        ++g_text_epochs.line;
        ++g_text_epochs.layout;
    }
    // Only images that were given a record number (or a memory-only number) are entered in the
    // record cache; a memory-linked image never is. A freed image must not stay reachable.
    if (!im->head.memlink()) forget_record(&im->head);
    if (im->head.type() == T_ARRAY) array_image_freed(im);
    if (im->text && !im->text_inline()) release_block<kReuse>("KAT", im->text);
    if (im->elements) release_block<kReuse>("KAW", im->elements);
    release_block<kReuse>("KFR", im);
}

}  // namespace

void clear_contents(Image* im) {
    if (!im) return;
    im->iflags &= static_cast<uint16_t>(~IF_CHANGED);
    uint8_t type = im->head.type();
    if (type == T_TEXT) note_text_change();
    if (type != T_TEXT) release_owned_objects(im);
    if (type == T_ARRAY && im->count > 16) release_array_pages(im, 16);
    drop_contents(im);
}

void drop_contents(Image* im) {
    if (im) drop_contents_as<false>(im);
}

Image* create_frame_image(int capacity, const char* tag) {
    // What create_object makes of (capacity, T_STRUCT, no text, no previous line, tag).
    auto* im = static_cast<Image*>(far_alloc_reusing(kImageBaseSize + 1, tag));
    if (!im) return nullptr;
    im->head.set_datum(block_handle(im));
    im->head.set_len(32);
    im->head.set_tf(static_cast<uint8_t>(T_STRUCT | F_HEAD | F_MEMLINK));
    if (capacity > 0) {
        if (capacity > kMaxElements) {
            raise_error(334, "256", "elements in structure or line");
            free_frame_image(im);
            return nullptr;
        }
        auto* el = static_cast<Element*>(far_alloc_reusing(sizeof(Element) * static_cast<size_t>(capacity), "Array Words"));
        if (!el) {
            free_frame_image(im);
            return nullptr;
        }
        im->elements = el;
        im->capacity = static_cast<uint16_t>(capacity);
    }
    im->iflags |= IF_FIRST;
    im->first_line = im;
    return im;
}

bool pass_frame_image(int capacity) {
    return capacity > 0 && capacity <= kMaxElements &&
           far_pass_frame_blocks(kImageBaseSize + 1, sizeof(Element) * static_cast<size_t>(capacity));
}

void free_frame_image(Image* im) {
    if (!im) return;
    if (im->head.type() != T_STRUCT) {
        clear_contents(im);
        free_object(im);
        return;
    }
    // clear_contents of a structure. The owned objects are looked for among a frame's
    // temporaries (the elements from its base on); with none above the base, which is how a
    // method leaves its frame, there is nothing to look at.
    im->iflags &= static_cast<uint16_t>(~IF_CHANGED);
    bool temporaries = !(im->iflags & IF_FRAME) || im->count > im->line_count();
    if (temporaries) release_owned_objects(im);
    drop_contents_as<true>(im);
    free_object_as<true>(im);
}

void note_text_change() {
    if (interpreter_link().text_changing) interpreter_link().text_changing();
    count_text_change();
}
void note_lines_renumbered() {
    ++g_text_epochs.line;
    ++g_text_epochs.layout;
}

void free_object(Image* im) {
    if (im) free_object_as<false>(im);
}

void release_value(Value* head) {
    if (!head) return;
    head->set_tf(static_cast<uint8_t>(head->tf() & ~F_PINNED));
    if (head->len() <= 8) return;
    bool object = head->is_object_type() && (head->tf() & F_HEAD);
    if (object) clear_contents(image_of(head));
    if (head->memlink()) {
        if (object) free_object(image_of(head));
        return;
    }
    if (head->file() != 0) delete_record(head);
    head->set_datum(0);
}

const char* class_name_of(const Image* im) {
    if (!im || im->count == 0 || !im->elements) return nullptr;
    return text_of(&im->elements[0].label);
}

}  // namespace kelp
