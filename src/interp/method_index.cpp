#include "interp/method_index.h"

#include "base/run_state.h"
#include "interp/source_layout.h"
#include "object/writing.h"
#include "store/btree.h"
#include "store/record_file.h"

namespace kelp {

namespace {

// The text of a key field of a found entry ("" for null). The field is read from a copy: a
// word that cannot be loaded (a damaged file) clears the reference it is loaded through, and a
// cleared cursor key would start the next step of a walk over again.
std::string field_text(const Value* field) {
    if (!field || is_null(field)) return std::string();
    Value copy = *field;
    return text_copy(&copy);
}

}  // namespace

Value key_word(const std::string& name) {
    std::string s = fold_name(name);
    Value v{};
    if (s.empty()) return v;
    if (Value* w = stok(s.c_str())) copy_value(&v, w);
    return v;
}

bool method_index_find(const std::string& cls, const std::string& method, Value* value) {
    Value c = key_word(cls), m = key_word(method);
    IndexEntry cursor{};
    // The 3 counts the key parts obj, att and val; val is passed as null because entries carry
    // none.
    Value* ptr = index_search(kMethodIndexKind, kMethodProbability, IX_FIND, 3, &cursor, nullptr, nullptr, nullptr,
                              &m, &c);
    if (!ptr) return false;
    if (value) *value = *ptr;
    return true;
}

void method_index_walk(const std::string* cls, const std::function<bool(const MethodIndexEntry&)>& visit) {
    Value c{};
    if (cls) c = key_word(*cls);
    // Taken from the key word and not from *cls, so that the folding applies to both sides of the
    // comparison below: a raw "Show" would not equal a stored "show".
    std::string wanted = cls ? field_text(&c) : std::string();
    IndexEntry cursor{};
    char mode = IX_FIND;
    int parts = cls ? 1 : 0;
    while (index_search(kMethodIndexKind, kMethodProbability, mode, parts, &cursor, nullptr, nullptr, nullptr,
                        nullptr, cls ? &c : nullptr)) {
        // Later rounds go on from the cursor; with IX_FIND kept, the loop would meet the first
        // entry again and again.
        mode = IX_NEXT;
        MethodIndexEntry e;
        e.cls = field_text(cursor_obj(&cursor));
        // A short class word matches longer ones by prefix: the class's own entries come first.
        if (cls && e.cls != wanted) break;
        e.method = field_text(cursor_att(&cursor));
        e.value = *cursor_ptr(&cursor);
        if (!visit(e)) break;
    }
}

bool method_index_insert(const Value& cls, const Value& method, const Value& value) {
    IndexEntry cursor{};
    index_add(kMethodIndexKind, kMethodProbability, &cursor, &value, nullptr, nullptr, &method, &cls);
    return cursor_found(&cursor) == 1;
}

bool method_index_remove(const Value& cls, const Value& method, const Value& value) {
    IndexEntry cursor{};
    index_delete(kMethodIndexKind, kMethodProbability, &cursor, &value, nullptr, nullptr, &method, &cls);
    const Value* removed = cursor_ptr(&cursor);
    return removed && removed->datum() == value.datum() && removed->type() == value.type();
}

int last_record_file() {
    int last = 0;
    for (Extent* x = file_list_head(); x; x = x->next)
        if (x->number > last) last = x->number;
    return last;
}

bool class_file_find(int file, const char* cls, const char* method, Value* value) {
    // The upper bound guards the cast below: 65537 would become file 1.
    if (file < 1 || file > 0xFFFF || !cls || !method) return false;
    uint16_t n = static_cast<uint16_t>(file);
    if (!extent_by_number(n)) return false;
    std::string word = fold_name(method);
    // Declarations, entered under `class`, skip the flag test and are always searched for in the
    // index.
    if (!name_equal(cls, "class") && !method_may_be_present(n, word.c_str())) return false;
    CurrentFile scope(n);
    return method_index_find(cls, method, value);
}

}  // namespace kelp
