// Class files: opening a program (Kelp:File), compiling a source file into the current class
// file (Class:Read), writing changed sources back (Class:Write), and the method editing
// built-ins (Method:Add, Method:Del, Method:Arr, Method:Find).
//
// A program named "prog" lives in the source file "prog.k" and the class file "prog.klp", a
// record file whose method index (method_index.h) holds every method as a stored text. Opening
// a program adds its class file at a stack level; the file stops being current when the stack
// drops below that level. The source is read again when it is newer than the class file, when
// the class file is new, or when the source was named and the class file was never filled.
#pragma once

#include <string>
#include <vector>

#include "object/builtins.h"
#include "object/value_access.h"
#include "store/dos_name.h"

namespace kelp {

// A class file no longer than this holds only its header: it was never filled.
constexpr uint64_t kEmptyClassFileLength = 64;
// Names given to Kelp:File and Class:Read are cut at this many characters.
constexpr size_t kClassFileNameMax = 80;
// The most lines a method read from a source file may have (more: error 334, and the method is
// not stored). Every line of a method is in memory while it is stored, and the record cache
// holds about 32,600 of them at most.
constexpr size_t kMethodLinesMax = 30000;

// The two files of a program name: "prog.k" names the source and the class file "prog.klp" made
// from it, "prog.klp" (or any other extension) the class file alone, "prog" the class file
// "prog.klp" and the source "prog.k".
struct ProgramNames {
    DosName class_file;
    DosName source;
    bool source_named = false;   // the name ends in ".k"
    bool has_dot = false;
};
// `whole`: a name from the command line, taken whole as the shell passed it (resolve_whole_name);
// otherwise as Kelp:File takes it (already folded to lower case by the caller).
ProgramNames program_names(const std::string& name, bool whole);

// Kelp:File's work without the built-in's argument rules: opens the program `name` (as given,
// folded to lower case by the caller) at stack level `level`. True when its class file is
// current afterwards; nothing happens when the name has no "." and neither file exists.
bool open_program(const std::string& name, int level);
bool open_program(const ProgramNames& names, int level);
// A class or source file name as Kelp:File takes it: its text, at most 80 characters, folded to
// lower case.
std::string given_name(const Value* v);

// Class:Read's work: compiles the source file into the current class file. False, with error
// 103, when it cannot be read.
bool read_source_file(const DosName& source);
// Compiles the source into the current class file, which takes the result only when the whole
// source was read (see class_files.cpp); false when it did not (reported).
bool compile_source(const DosName& source);

// What storing an entry does with it.
enum class StoreMode {
    Read,     // read from a source file: a new text replaces the old one
    Add,      // Method:Add: the old text takes the new content
    Delete,   // Method:Del: the entry is removed
};
// Stores the entry whose text is `text` (its first line, already written to the current file)
// in the current file's method index. False when the index could not be changed (errors 101,
// 102).
bool store_method_text(const Value& text, const std::string& header, StoreMode mode);

// Kelp:File for the program named on the command line, its name one word whatever it holds. A
// name that exists as neither source nor class file is error 103; a file that cannot be a
// program (run_diagnostics.h) is only reported.
bool load_program_from_command_line(const std::string& word, int level);

// Kelp:File, Class:Read, Class:Write, Method:Add, Method:Arr, Method:Del, Method:Find.
extern const BuiltinEntry kClassFileBuiltins[];

Value* kelp_file(Value* const* args);
Value* class_read(Value* const* args);
Value* class_write(Value* const* args);
Value* method_add(Value* const* args);
Value* method_del(Value* const* args);
Value* method_arr(Value* const* args);
Value* method_find(Value* const* args);

}  // namespace kelp
