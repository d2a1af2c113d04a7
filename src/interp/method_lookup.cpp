// Method lookup through the class files, declarations, parents, `kelp` and the built-ins.
#include "interp/method_lookup.h"

#include "interp/method_index.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "interp/line_ref.h"
#include "interp/name_table.h"
#include "interp/source_layout.h"
#include "object/elements.h"
#include "object/line_splitter.h"
#include "object/text.h"
#include "object/value_access.h"
#include "store/record_file.h"

namespace kelp {

namespace {

// Starts at 1, so a remembered generation that was initialised to 0 does not count as current.
uint32_t g_generation = 1;

// A declaration is held here too, with cls "class" and the declared class as its method.
struct MemoryMethod {
    std::string cls;      // lower case
    std::string method;   // lower case
    Value text;
};
// The table is built on first use, so entering a method during static initialisation elsewhere
// finds it ready.
std::vector<MemoryMethod>& memory_methods() {
    static std::vector<MemoryMethod> table;
    return table;
}

bool find_in_memory(const char* cls, const char* method, Value* text) {
    std::string c = ascii_lower(cls), m = ascii_lower(method);
    for (const MemoryMethod& mm : memory_methods())
        if (mm.cls == c && mm.method == m) {
            if (text) copy_value(text, &mm.text);
            return true;
        }
    return false;
}

// (cls, method) in the open class files, then among the methods entered in memory (tests),
// without parents.
bool find_direct(const char* cls, const char* method, Value* text) {
    int last = last_record_file();
    for (int file = 2; file <= last; ++file) {
        int table = method_location_table(file);
        NameValue nv;
        if (!name_lookup(table, cls, method, &nv)) {
            // A miss in the cache: search the file's index and remember the answer either way.
            nv = NameValue{};
            if (!class_file_find(file, cls, method, &nv.v)) nv.v.clear();
            name_enter(table, cls, method, nv);
        }
        if (!is_null(&nv.v)) {
            if (text) copy_value(text, &nv.v);
            return true;
        }
    }
    return find_in_memory(cls, method, text);
}

// The parent class names of a declaration, in declaration order.
std::vector<std::string> parents_of(Image* declaration) {
    std::vector<std::string> out;
    // Element 0 of the declaration's first line is passed over; the lines after it are read from
    // element 0.
    int first = 1;
    for (Image* line = declaration; line; line = next_text_line(line), first = 0) {
        ensure_line_words(line);
        for (int k = first; k < line->count; ++k) {
            const Element& e = line->elements[k];
            const char* word = text_of(&e.value);
            // A lone "|" ends the scan of this line only; the outer loop goes on with the next
            // line.
            if (word && word[0] == '|' && !word[1]) break;
            const char* label = text_of(&e.label);
            if (!label || !name_equal(label, "parent")) continue;
            word = text_of(&e.value);
            if (word && *word) out.push_back(ascii_lower(word));
        }
    }
    return out;
}

// Searches the class itself, then all its direct parents, and only then the ancestors of each
// parent. If A has the parents B and C, and B has the parent D, the order of first visits is A, B,
// C, D, so a method in C wins over one in D.
bool resolve_in_files(const char* cls, const char* method, Value* text, std::vector<std::string>& visited) {
    if (find_direct(cls, method, text)) return true;
    if (!cls || !*cls) return false;
    std::string me = ascii_lower(cls);
    for (const std::string& v : visited)
        if (v == me) return false;   // a class that is its own ancestor is searched once
    // The list is shared by the whole recursion and nothing is taken off it, so an ancestor
    // reached by two paths has its parents followed once.
    visited.push_back(me);
    Image* decl = find_class_declaration_text(cls);
    if (!decl) return false;
    std::vector<std::string> parents = parents_of(decl);
    for (const std::string& p : parents) {
        if (!find_class_declaration_text(p.c_str())) {
            raise_error(708, p.c_str());
            continue;
        }
        if (find_direct(p.c_str(), method, text)) return true;
    }
    for (const std::string& p : parents)
        if (resolve_in_files(p.c_str(), method, text, visited)) return true;
    return false;
}

}  // namespace

// Replaces the text when the pair is already there, so the table keeps one entry for each pair.
// Both ways move the generation, since calls may remember the earlier answer.
void enter_memory_method(const char* cls, const char* method, const Value* text) {
    std::string c = ascii_lower(cls), m = ascii_lower(method);
    for (MemoryMethod& mm : memory_methods())
        if (mm.cls == c && mm.method == m) {
            copy_value(&mm.text, text);
            method_lookup_changed();
            return;
        }
    MemoryMethod mm{c, m, {}};
    copy_value(&mm.text, text);
    memory_methods().push_back(mm);
    method_lookup_changed();
}

void enter_memory_declaration(const char* cls, const Value* text) { enter_memory_method("class", cls, text); }

void clear_memory_methods() {
    memory_methods().clear();
    method_lookup_changed();
}

bool find_in_class_files(const char* cls, const char* method, Value* text) {
    std::vector<std::string> visited;
    return resolve_in_files(cls, method, text, visited);
}

// The root class gives none at once, so resolve_in_files never looks for parents of `kelp`. A
// class table entry that yields no text object does not end the search: the class files are asked
// next.
Image* find_class_declaration_text(const char* cls) {
    if (!cls || !*cls || name_equal(cls, "kelp")) return nullptr;
    NameValue nv;
    if (name_lookup(kClassTable, "class", cls, &nv)) {
        if (Image* im = text_object_of(&nv.v)) return im;
    }
    Value text{};
    if (!find_direct("class", cls, &text)) return nullptr;
    // A class that has methods but no declaration is entered with the word `kelp`.
    return text_object_of(&text);
}

bool find_builtin(const char* cls, const char* method, BuiltinFn* fn, uint16_t* argc) {
    NameValue nv;
    int n = 0;
    // An entry without a function counts as not found, so a true result always comes with
    // something to call.
    if (!name_lookup(kBuiltinTable, cls ? cls : "", method, &nv, &n) || !nv.fn) return false;
    if (fn) *fn = nv.fn;
    if (argc) *argc = static_cast<uint16_t>(n);
    return true;
}

// Makes one pass for the class and one for `kelp`, and within a pass an interpreted method wins
// over a built-in. For class `point` the order is the files for point and its parents, the
// built-ins of point, the files for kelp, the built-ins of kelp. An empty class starts as `kelp`
// and needs one pass.
MethodTarget find_method(const char* cls, const char* method) {
    MethodTarget t;
    std::string c = cls && *cls ? ascii_lower(cls) : std::string("kelp");
    for (int pass = 0; pass < 2; ++pass) {
        if (find_in_class_files(c.c_str(), method, &t.text)) {
            t.kind = MethodKind::Interpreted;
            return t;
        }
        if (find_builtin(c.c_str(), method, &t.fn, &t.argc)) {
            t.kind = MethodKind::Builtin;
            return t;
        }
        if (c == "kelp") break;
        c = "kelp";
    }
    t = MethodTarget{};
    return t;
}

uint32_t method_lookup_generation() { return g_generation; }
uint32_t class_lookup_stamp() {
    // Each part only grows, so the sum moves whenever one of them does.
    return g_generation + line_epoch() + file_list_changes();
}
void method_lookup_changed() { ++g_generation; }

// Both steps are needed: clearing the table makes the next lookup search the file, and moving the
// generation makes calls that remember a method look it up again.
void clear_method_locations(int file) {
    name_table_clear(method_location_table(file));
    method_lookup_changed();
}

void forget_method_locations(int file) {
    if (file) {
        clear_method_locations(file);
        return;
    }
    for (Extent* x = file_list_head(); x; x = x->next) clear_method_locations(x->number);
}

bool header_names(const char* header, char* cls, size_t cls_size, char* method, size_t method_size) {
    // The buffers are emptied before the header is examined, so a false return leaves empty
    // strings in them. Either buffer may be null.
    if (cls && cls_size) cls[0] = 0;
    if (method && method_size) method[0] = 0;
    if (!header || header_first_word(header).empty()) return false;
    EntryNames names = parse_entry_header(header);
    if (cls && cls_size) bounded_copy(cls, names.cls.c_str(), cls_size);
    if (method && method_size) bounded_copy(method, names.method.c_str(), method_size);
    return true;
}

// Gives an offset into the header: "Show(a)" gives 4, the place of the "(". When there is no first
// word, the offset is that of the first character that is not a space.
size_t header_word_end(const char* header) {
    if (!header) return 0;
    std::string_view word = header_first_word(header);
    if (word.empty()) return std::strspn(header, " ");
    return static_cast<size_t>(word.data() - header) + word.size();
}

}  // namespace kelp
