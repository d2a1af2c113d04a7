// What a source file defines, read from its text without running it: its entries (methods and
// class declarations) with the lines they span and the parents each declaration names; and a set
// of such outlines (the files of a program) in which a call is resolved the way the method lookup
// resolves it: the methods of the class, those of its parents (every direct parent first, then
// theirs), the built-in table, and then the same for the root class `kelp`.
//
// The source checker and the editor support (symbols, definitions, completion) share these.
// Columns are those of the line as the source reader keeps it (tabs expanded), from 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interp/source_layout.h"
#include "object/builtins.h"
#include "object/tokenizer.h"

namespace kelp {

struct OutlineParent {
    std::string name;     // folded
    std::string written;  // as written
    int line = 0;         // the line of the file that names it, from 1
    int column = 0;       // where its name begins (after "parent:")
    int width = 0;        // the name's length as written
};

struct OutlineEntry {
    EntryNames names;
    std::string word;     // the header's first word as written ("Shape:Area")
    std::string header;   // the header line
    int line = 0;         // the line of the file that holds the header, from 1
    int last_line = 0;    // the last line of the entry (trailing empty lines not counted)
    std::vector<OutlineParent> parents;   // a declaration's parents, in declaration order
    bool declaration() const { return names.declaration(); }
};

struct SourceOutline {
    std::vector<OutlineEntry> entries;   // in file order
};

// The outline of a source file given as its raw lines (a UTF-8 byte-order mark on the first line
// is skipped). Indented lines before the first header belong to no entry.
SourceOutline outline_source(const std::vector<std::string>& lines);

// Whether a token of a line calls a method: a word with a class label whose value is a name (not a
// number, as in "Row:1"). The label may be "poly" (the class is the first argument's).
bool is_call_token(const LineToken& token);

// The built-in table's entry of a class and method (case ignored; class "" for a keyword), or null.
const BuiltinEntry* builtin_entry(std::string_view cls, std::string_view method);
// Whether the built-in table has methods of the class (case ignored).
bool builtin_class(std::string_view cls);

// The outlines of the files of a program. The set refers to the outlines, which must outlive it.
class SourceSet {
public:
    struct Place {
        const std::string* path = nullptr;     // the file's path, as added
        const OutlineEntry* entry = nullptr;   // null: nowhere
    };
    struct Resolution {
        enum Kind { None, Source, Builtin } kind = None;
        Place place;                           // Source: the method's entry
        const BuiltinEntry* builtin = nullptr; // Builtin: its table entry
        std::string cls, method;               // the class and method where it was found (folded)
    };

    // Files added earlier are searched first.
    void add(const std::string* path, const SourceOutline* outline);
    void add_all(const SourceSet& other);
    // The entry of method (cls, method) itself, in the files (folded names).
    Place find_method(std::string_view cls, std::string_view method) const;
    // The declaration of a class in the files; a built-in class's declaration has no path.
    Place find_declaration(std::string_view cls) const;
    // Whether a class is declared (in the files, or as a built-in class).
    bool declared(std::string_view cls) const;
    // The method a call of (cls, method) runs (folded or not).
    Resolution resolve(std::string_view cls, std::string_view method) const;
    // Every method entry of a class in the files, in file order.
    std::vector<Place> methods_of(std::string_view cls) const;
    // Every method entry of that name, whatever its class, in file order.
    std::vector<Place> methods_named(std::string_view method) const;

private:
    struct File {
        const std::string* path;
        const SourceOutline* outline;
    };
    bool resolve_in_files(const std::string& cls, const std::string& method, std::vector<std::string>* visited,
                          Resolution* out) const;
    std::vector<File> files_;
};

}  // namespace kelp
