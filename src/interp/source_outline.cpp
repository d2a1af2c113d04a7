/*
 * Turns the raw lines of a source file into a list of entries and resolves calls against a set of
 * such lists. outline_source feeds the lines to SourceEntries, names each entry from its header
 * and, for a declaration, collects the parents its tokens name. SourceSet keeps pointers to those
 * outlines, and the places it returns point into them too. resolve folds the names once and then
 * walks files, parents and the built-in tables; the find functions compare names exactly and so
 * need folded ones. The built-in classes' declarations pass through the same outline code, so
 * parent lookup treats both kinds alike.
 */
#include "interp/source_outline.h"

#include "interp/builtin_table.h"

namespace kelp {

namespace {

// Folding also cuts to 79 characters, so two names that differ only after that count as the same.
bool same_name(std::string_view a, std::string_view b) { return fold_name(a) == fold_name(b); }

// The parents a line of a declaration names: its tokens labelled "parent" (from the second token
// on in the header), up to a comment, as the interpreter reads them when it looks through them.
void read_parents(const std::string& line, int number, bool header, std::vector<OutlineParent>* out) {
    LineTokens scan(line);
    LineToken t;
    // In the header the first token is the declaration's own name, so it is passed over whatever
    // its label is.
    bool first = header;
    while (scan.next(&t)) {
        if (t.comment) break;
        if (first) {
            first = false;
            continue;
        }
        if (!t.labelled || t.kind != LineToken::Word || t.value.empty() || !same_name(t.label, "parent")) continue;
        // The folded name serves lookups; the written one and its position serve the editor. In
        // "class:Square Parent:Shape" this stores "shape" and "Shape" with column 20 and width 5.
        out->push_back({fold_name(t.value), std::string(t.value), number, static_cast<int>(t.value_start),
                        static_cast<int>(t.value.size())});
    }
}

// The built-in classes' declarations, read once.
const SourceOutline& builtin_declarations() {
    // Built on the first call and kept for the life of the program, so entry pointers handed out
    // by find_declaration stay valid. The array of texts ends with a null pointer.
    static const SourceOutline outline = [] {
        std::vector<std::string> lines;
        for (const char* const* d = kBuiltinClasses; *d; ++d) lines.emplace_back(*d);
        return outline_source(lines);
    }();
    return outline;
}

}  // namespace

SourceOutline outline_source(const std::vector<std::string>& lines) {
    SourceOutline out;
    size_t next = 0;
    SourceEntries entries([&](std::string* line) {
        if (next >= lines.size()) return false;
        *line = lines[next];
        // With the mark left on, a comment or an indented first line would look like a header, and
        // a real header would get a wrong name.
        if (next == 0 && line->compare(0, 3, "\xEF\xBB\xBF") == 0) line->erase(0, 3);
        ++next;
        return true;
    });
    std::vector<std::string> entry;
    std::vector<int> numbers;
    while (entries.next(&entry, &numbers)) {
        if (!starts_entry(entry[0])) continue;
        OutlineEntry e;
        e.names = parse_entry_header(entry[0]);
        e.word = std::string(header_first_word(entry[0]));
        e.header = entry[0];
        e.line = numbers.front();
        e.last_line = numbers.back();
        if (e.declaration())
            for (size_t i = 0; i < entry.size(); ++i) read_parents(entry[i], numbers[i], i == 0, &e.parents);
        out.entries.push_back(std::move(e));
    }
    return out;
}

bool is_call_token(const LineToken& t) {
    if (t.kind != LineToken::Word || !t.labelled || t.label.empty() || t.value.empty() || t.comment) return false;
    // Unsigned, so that a byte such as 0xE9 compares as above 0x7E even where char is signed.
    unsigned char first = static_cast<unsigned char>(t.value[0]);
    return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first > 0x7E;
}

const BuiltinEntry* builtin_entry(std::string_view cls, std::string_view method) {
    std::string c = fold_name(cls), m = fold_name(method);
    // The list of tables ends with a null pointer and each table with a null method. Table names
    // are compared as they stand with folded ones, so they must be written in lower case. An entry
    // without a class matches only an empty class.
    for (const BuiltinEntry* const* t = kBuiltinTables; *t; ++t)
        for (const BuiltinEntry* e = *t; e->method; ++e)
            if ((e->cls ? c == e->cls : c.empty()) && m == e->method) return e;
    return nullptr;
}

bool builtin_class(std::string_view cls) {
    std::string c = fold_name(cls);
    if (c.empty()) return false;
    for (const BuiltinEntry* const* t = kBuiltinTables; *t; ++t)
        for (const BuiltinEntry* e = *t; e->method; ++e)
            if (e->cls && c == e->cls) return true;
    return false;
}

void SourceSet::add(const std::string* path, const SourceOutline* outline) { files_.push_back({path, outline}); }
void SourceSet::add_all(const SourceSet& other) { files_.insert(files_.end(), other.files_.begin(), other.files_.end()); }

SourceSet::Place SourceSet::find_method(std::string_view cls, std::string_view method) const {
    for (const File& f : files_)
        for (const OutlineEntry& e : f.outline->entries)
            if (!e.declaration() && e.names.cls == cls && e.names.method == method) return {f.path, &e};
    return {};
}

SourceSet::Place SourceSet::find_declaration(std::string_view cls) const {
    if (cls == "kelp") return {};   // the root class has no declaration
    // Built-in declarations come first, so a file that declares a class of the same name does not
    // replace the built-in one here.
    for (const OutlineEntry& e : builtin_declarations().entries)
        if (e.names.method == cls) return {nullptr, &e};
    for (const File& f : files_)
        for (const OutlineEntry& e : f.outline->entries)
            if (e.declaration() && e.names.method == cls) return {f.path, &e};
    return {};
}

bool SourceSet::declared(std::string_view cls) const { return find_declaration(cls).entry != nullptr; }

std::vector<SourceSet::Place> SourceSet::methods_of(std::string_view cls) const {
    std::vector<Place> out;
    for (const File& f : files_)
        for (const OutlineEntry& e : f.outline->entries)
            if (!e.declaration() && e.names.cls == cls) out.push_back({f.path, &e});
    return out;
}

std::vector<SourceSet::Place> SourceSet::methods_named(std::string_view method) const {
    std::vector<Place> out;
    for (const File& f : files_)
        for (const OutlineEntry& e : f.outline->entries)
            if (!e.declaration() && e.names.method == method) out.push_back({f.path, &e});
    return out;
}

// With parents b and c of class a, and d the parent of b, the order is a, b, c, d: near classes
// win over deeper ones. The visited list is shared by the whole walk, which is what ends a cycle
// of parents.
bool SourceSet::resolve_in_files(const std::string& cls, const std::string& method, std::vector<std::string>* visited,
                                 Resolution* out) const {
    Place p = find_method(cls, method);
    if (p.entry) {
        out->kind = Resolution::Source;
        out->place = p;
        out->cls = cls;
        return true;
    }
    for (const std::string& v : *visited)
        if (v == cls) return false;   // a class that is its own ancestor is searched once
    visited->push_back(cls);
    Place decl = find_declaration(cls);
    if (!decl.entry) return false;
    // Every direct parent first (a parent without a declaration is skipped, as the interpreter
    // does after its error 708), then the parents of each of them.
    for (const OutlineParent& parent : decl.entry->parents) {
        if (!declared(parent.name)) continue;
        Place q = find_method(parent.name, method);
        if (q.entry) {
            out->kind = Resolution::Source;
            out->place = q;
            out->cls = parent.name;
            return true;
        }
    }
    for (const OutlineParent& parent : decl.entry->parents)
        if (resolve_in_files(parent.name, method, visited, out)) return true;
    return false;
}

SourceSet::Resolution SourceSet::resolve(std::string_view cls, std::string_view method) const {
    Resolution r;
    std::string c = cls.empty() ? std::string("kelp") : fold_name(cls);
    std::string m = fold_name(method);
    // Set here because resolve_in_files fills in the class and place but not the method.
    r.method = m;
    // The first pass takes the class itself, the second the root class. A built-in method of the
    // class therefore wins over a root method written in a file. Each pass starts with an empty
    // visited list.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> visited;
        if (resolve_in_files(c, m, &visited, &r)) return r;
        if (const BuiltinEntry* b = builtin_entry(c, m)) {
            r.kind = Resolution::Builtin;
            r.builtin = b;
            r.cls = c;
            return r;
        }
        if (c == "kelp") break;
        c = "kelp";   // every class inherits the root class and its built-ins
    }
    // A fresh result, since r already carries the method name and a failed lookup should come back
    // empty.
    return Resolution{};
}

}  // namespace kelp
