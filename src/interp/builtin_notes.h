// A line on what each built-in does, for the editor support (hover and completion): one entry per
// entry of the built-in table (interp/builtin_table.h), its names written with the capitals that
// make them readable ("Str:PutLine"). The argument count is the table's own.
#pragma once

#include <string_view>

namespace kelp {

struct BuiltinNote {
    const char* cls;      // "" for a keyword
    const char* method;
    const char* note;
};

// Every note, ended by an entry whose method is null.
extern const BuiltinNote kBuiltinNotes[];

// The note of a built-in (names in any letter case), or null.
const BuiltinNote* builtin_note(std::string_view cls, std::string_view method);

}  // namespace kelp
