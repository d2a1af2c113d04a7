// What the object model, and the layers between it and the interpreter (persistence and the
// built-in libraries), ask of the interpreter. The composition root links it once at start-up;
// until then (the object model alone, in unit tests) each entry is answered as its comment says.
#pragma once

#include <cstdint>

#include "object/image.h"

namespace kelp {

struct InterpreterLink {
    // The declaration text of a class (its first line's image), or none. None: the declarations
    // entered with enter_class_declaration().
    Image* (*find_class_declaration)(const char* name) = nullptr;
    // A number that moves whenever what find_class_declaration answers for some name could
    // change (class files opened, closed or changed, methods entered, lines renumbered), beside
    // the text epochs, which the object model knows itself. None: answers are never kept.
    uint32_t (*class_lookup_stamp)() = nullptr;
    // Evaluates `command` as one line in which the variable `name` holds `value`, into *result
    // (Arr:Sort's command). None: no command is evaluated.
    void (*evaluate_with_variable)(const char* command, const char* name, const Value* value, Value* result) = nullptr;
    // The same with `count` variables (an index key over the fields of a table record). None:
    // no expression is evaluated.
    void (*evaluate_with_variables)(const char* command, int count, const char* const* names, const Value* values,
                                    Value* result) = nullptr;
    // The places where the interpreter found the methods of record file `file` (0: of every
    // file) are forgotten: their records moved (a flush, a rebuild). None: nothing was kept.
    void (*forget_method_locations)(int file) = nullptr;
    // Run just before the bytes of a line's text change or a line's text or image is released,
    // so that whoever reads line texts in place (the line executor, for the error routine) can
    // copy them first. None: nobody reads them in place.
    void (*text_changing)() = nullptr;
    // A text is about to be deleted (given its first line): what the interpreter keeps of its
    // lines goes (the debugger's line breakpoints). None: nothing is kept.
    void (*text_deleted)(const Value* first_line) = nullptr;
};

void link_interpreter(const InterpreterLink& link);
const InterpreterLink& interpreter_link();

}  // namespace kelp
