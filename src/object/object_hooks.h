// Steps of the object model that belong to areas built on top of it (arrays, object deletion,
// the window structures, the call machinery). Each hook is filled in by the area that owns the
// step; where a hook is empty the object model does what can be done with what exists, as each
// comment says.
#pragma once

#include <cstdint>

#include "object/image.h"

namespace kelp {

struct ObjectHooks {
    // --- texts ---
    // Writes the text a line belongs to. Empty: texts stay in memory.
    void (*write_text)(Image* line) = nullptr;
    // A copy of text v in file f (into out). Empty: the text is not copied (out gets v).
    void (*copy_text)(uint16_t f, const Value* v, Value* out) = nullptr;
    // Loads line v of a stored text. Empty: none.
    Value* (*load_text_line)(const Value* v) = nullptr;

    // --- class indexes ---
    // Keeps the class indexes of structure s up to date (mode 'c': after a change).
    void (*maintain_class_indexes)(Image* s, char mode) = nullptr;

    // --- the stack ---
    // Makes `frame` the running frame and `method` (its element 0) the current line; called
    // with none while the stacks are written.
    void (*set_running_frame)(Image* frame, const Value* method) = nullptr;

    // --- object deletion ---
    // Releases the temporary objects that a structure's elements own, before its contents are
    // cleared. Empty: the objects stay (the flush drops them).
    void (*release_owned_objects)(Image* im) = nullptr;
    // Reference check of x against container y with check flags; used when the global
    // variables are written back. Empty: nothing is cleared.
    bool (*reference_check)(const Value* x, const Value* container, int flags) = nullptr;
    // The reference sweep over the stacks and the global variables. Empty: nothing is cleared.
    bool (*reference_sweep)(const Value* x, int flags) = nullptr;

    // --- arrays ---
    // Releases the pages of a large array from index `from` on. Empty: nothing to release.
    void (*release_array_pages)(Image* array, int32_t from) = nullptr;
    // The element that array index `index` names, creating its page when needed. Empty: the
    // index names element `index` of the array's own image (a small array).
    Element* (*array_element)(Image* array, int32_t index) = nullptr;
    // The highest index in use. Empty: count - 1.
    int32_t (*array_length)(Image* array) = nullptr;
    // Copies the further pages of a large array after its first image was copied into file f.
    // Empty: small arrays have no further pages.
    void (*copy_array_pages)(Image* from, Image* copy, uint16_t f) = nullptr;

    // --- window structures ---
    // Asked for an element that a window structure mirrors from its live window.
    Element* (*window_element)(Image* s, const Value* name) = nullptr;
    // Told about a new element of a structure.
    void (*window_new_element)(Image* s, Element* e, const Value* name) = nullptr;
    // Told before an element's value changes.
    void (*window_change)(Image* s, Element* e, const Value* v) = nullptr;
    // The current window's structure Value, or none.
    const Value* (*window_structure)() = nullptr;

    // --- classes ---
    // The declaration text of a class (its first line's image), or none. Empty: the table of
    // declarations entered with enter_class_declaration().
    Image* (*find_class_declaration)(const char* name) = nullptr;
    // A number that moves whenever what find_class_declaration answers for some name could
    // change (class files opened, closed or changed, methods entered, lines renumbered), beside
    // the text epochs, which the object model knows itself.
    uint32_t (*class_lookup_stamp)() = nullptr;
};

ObjectHooks& object_hooks();

}  // namespace kelp
