// Steps of the object model that belong to areas built on top of it (arrays, object deletion,
// the window structures, the call machinery). Each hook is filled in by the area that owns the
// step; where a hook is empty the object model does what can be done with what exists, as each
// comment says.
#pragma once

#include <cstdint>

#include "object/image.h"

namespace kelp {

struct ObjectHooks {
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
