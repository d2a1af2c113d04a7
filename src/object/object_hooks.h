// Steps of the object model that belong to areas built on top of it (arrays, object deletion,
// the window structures, the call machinery). Each hook is filled in by the area that owns the
// step; where a hook is empty the object model does what can be done with what exists, as each
// comment says.
#pragma once

#include <cstdint>

#include "object/image.h"

namespace kelp {

struct ObjectHooks {
    // --- the stack ---
    // Makes `frame` the running frame and `method` (its element 0) the current line; called
    // with none while the stacks are written.
    void (*set_running_frame)(Image* frame, const Value* method) = nullptr;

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
