// Elements of structures and lines: access by position, search and assignment by label, and
// the search of a class declaration and its parents for a member.
#pragma once

#include <cstdint>

#include "object/image.h"

namespace kelp {

// What element_at gives.
enum ElementMode : char {
    EM_VALUE = 'v',        // the value, resolved
    EM_VALUE_SLOT = 'V',   // the value slot itself (for storing)
    EM_LABEL = 'c',        // the label, resolved
    EM_LABEL_SLOT = 'C',   // the label slot
};

// The element at `index` (0-based) of an image; a text line is split into words first and an
// array index goes through the array's layout. None outside the list.
Element* element_slot(Image* o, int32_t index);
Value* element_at(Image* o, int32_t index, char mode);

// The first element at or after `first` whose value (mode 'v') or label (mode 'c') has the
// text of `name`, ignoring case. The cursor is set to its index, or to the count when there is
// none (then the result is none).
Value* find_element(Image* o, int first, char mode, const Value* name);

// The element named `name`, for reading: found by label, else supplied by a window structure,
// else added (with a null value). With a target, the class must declare the name (712).
Element* seek_element(const Value* object, const Value* name, Value* target);
// The same in the image of a structure or array at hand (the image whose head an object Value
// resolves to, with F_HEAD and a non-zero datum).
Element* seek_member(Image* o, const Value* name, Value* target);
// An inline cache of one place that reads members by a name (the compiled form keeps one for
// every `->` step): where seek_member with a target found the member there last time, and what
// made it the answer. seek_member_at gives what seek_member would: in any structure laid out as
// that one (structures of a class made alike, read at one place, usually are), the element at
// the remembered index when it has the same label, no element before it has the name, element 0
// has the same class label and the class answers (text changes, class lookups, declarations
// entered) still hold; else it seeks and remembers. (Labels are compared by their bits: inline
// characters, or a memory link to a shared string block, which is never written.)
struct MemberSite {
    Value name{};          // the name as given
    Value label{};         // the label of the element found
    Value class_label{};   // the label of element 0
    uint32_t text_epoch = 0, lookup_stamp = 0, declarations = 0;
    uint16_t index = 0;
    uint8_t name_len = 0;
    bool used = false;
    char text[32] = {};    // the name's text
};
Element* seek_member_at(Image* o, const Value* name, Value* target, MemberSite& site);
// Assignment of a member: the element named `name` gets a copy of v (added when missing).
void set_element(const Value* object, const Value* name, const Value* v);

// Whether the class named `class_name` or one of its parents declares `member`. The root
// class (`kelp`, or no name) declares everything. With a target whose type byte is 0, the
// declaring word is copied into it.
bool find_in_class(const char* class_name, const Value* member, Value* target);
// The same search over a declaration text given by its first line.
bool declaration_declares(Image* declaration, const Value* member, Value* target);

// Declarations known without a class file (the default of the class lookup hook).
void enter_class_declaration(const char* name, Image* first_line);
void clear_class_declarations();
// The class lookup: the hook of the call machinery, else the declarations entered above.
Image* class_declaration(const char* name);

// Members by name, in the forms the interpreter needs.
Value* element_value(const Value* object, const char* name);
int32_t element_int(const Value* object, const char* name);
const char* element_text(const Value* object, const char* name);
void set_element_value(const Value* object, const char* name, const Value* v);
void set_element_int(const Value* object, const char* name, int32_t n);
void set_element_text(const Value* object, const char* name, const char* text);
// Assigns the current window's structure (none when there is no current window).
void set_element_window(const Value* object, const char* name);

}  // namespace kelp
