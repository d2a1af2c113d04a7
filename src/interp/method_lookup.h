// Finding the method a call names: the open class files (through their method-location name
// tables), the class declarations and their parents, the root class `kelp` and the built-in
// table.
//
// After the class files, the lookup searches the methods and declarations held in memory
// (enter_memory_method), which is how tests provide methods.
#pragma once

#include <cstdint>

#include "object/builtins.h"
#include "object/image.h"

namespace kelp {

// Methods and declarations held in memory, searched after the class files. The
// text is the Value of the method's first line (its header). Entering (class, "class"...) is not
// needed: declarations go through enter_memory_declaration.
void enter_memory_method(const char* cls, const char* method, const Value* text);
void enter_memory_declaration(const char* cls, const Value* text);
void clear_memory_methods();

enum class MethodKind : uint8_t { None, Interpreted, Builtin };
struct MethodTarget {
    MethodKind kind = MethodKind::None;
    Value text{};             // Interpreted: the method's text
    BuiltinFn fn = nullptr;   // Builtin
    uint16_t argc = 0;
};

// (cls, method) in the class files: each file's index, then the parents of the class's
// declaration (direct parents first, then recursively). Reports 708 for a parent without a
// declaration; otherwise silent.
bool find_in_class_files(const char* cls, const char* method, Value* text);
// The declaration of a class: the built-in classes, then the class files. None for `kelp`, for a
// class without one, and for a declaration entry that is not a text.
Image* find_class_declaration_text(const char* cls);
// The full lookup of a call, without error 745: the class files, the built-in table, and then
// the same for class `kelp` (every class inherits the root class and its built-ins).
MethodTarget find_method(const char* cls, const char* method);
// Name table 0 only.
bool find_builtin(const char* cls, const char* method, BuiltinFn* fn, uint16_t* argc);

// A counter that moves whenever a lookup could give another answer than before (a method was
// stored, a class file's location cache was cleared, the memory methods changed); calls that
// remember their method compare it.
uint32_t method_lookup_generation();
void method_lookup_changed();
// Moves whenever what the class lookup (find_class_declaration_text) answers could change: the
// method lookup generation, the line images, the class files open.
uint32_t class_lookup_stamp();
// Clears the method-location name table of class file `file` (after a method was stored).
void clear_method_locations(int file);
// The same for file `file`, or for every open record file (0).
void forget_method_locations(int file);

// The class named in a method header: the first word up to a space or "(" (a part in double
// quotes is one unit); the text before its ":" (quotes removed, lower case), or `kelp` when it
// has none. Returns false when the header does not start with a name. `method` receives the
// part after the ":" (or the whole word) when given.
bool header_names(const char* header, char* cls, size_t cls_size, char* method = nullptr, size_t method_size = 0);
// Where the first word of a header ends (the start of the parameter list).
size_t header_word_end(const char* header);

}  // namespace kelp
