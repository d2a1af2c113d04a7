// Class indexes: the indexes a class declares, and the entries kept for its stored structures.
#include "object/class_indexes.h"

#include <cstring>
#include <string>
#include <vector>

#include "object/elements.h"
#include "object/item_text.h"
#include "object/line_splitter.h"
#include "object/loading.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "store/btree.h"
#include "store/index_key.h"

namespace kelp {

namespace {

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The members the class itself declares as indexed, and its parents, in declaration order.
// Lines are read as a declaration is: the header from its element 1, later lines from element
// 0; "|" ends a line's list and other one-character punctuation names nothing.
void declared(const std::string& cls, std::vector<std::string>* indexes, std::vector<std::string>* parents) {
    Image* d = class_declaration(cls.c_str());
    int first = 1;
    for (Image* line = d; line; line = next_text_line(line), first = 0) {
        split_if_unsplit(line);
        for (int k = first; k < line->count; ++k) {
            const Element& e = line->elements[k];
            std::string word = text_copy(&e.value);
            if (word.empty()) continue;
            if (word.size() == 1 && !name_char(word[0])) {
                if (word[0] == '|') break;
                continue;
            }
            std::string label = text_copy(&e.label);
            if (name_equal(label.c_str(), "index")) indexes->push_back(word.substr(0, kClassIndexNameMax));
            else if (name_equal(label.c_str(), "parent")) parents->push_back(ascii_lower(word));
        }
    }
}

bool seen_before(const std::vector<std::string>& seen, const std::string& cls) {
    for (const std::string& s : seen)
        if (s == cls) return true;
    return false;
}

// The indexes of the parents, in the order the method lookup visits classes: every direct
// parent first, then the parents of each of them the same way. Each class counts once.
void parents_indexes(const std::vector<std::string>& parents, std::vector<std::string>& seen,
                     std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> grandparents;
    for (const std::string& p : parents) {
        if (p == "kelp" || seen_before(seen, p)) continue;
        seen.push_back(p);
        grandparents.emplace_back();
        declared(p, &names, &grandparents.back());
    }
    for (const std::vector<std::string>& g : grandparents) parents_indexes(g, seen, names);
}

// What a structure's stored record holds: its item text (item 2k the value of element k, item
// 2k + 1 its label).
struct StoredValues {
    std::string items;
    uint16_t file = 0;

    std::string item(int i) const {
        const char* start = nullptr;
        size_t n = 0;
        if (!find_item(items.data(), items.size(), i, &start, &n) || n == 0) return {};
        Value v{};
        if (start[0] == '(' && parse_reference_item(start, n, &v)) {
            // A record named from a class file is a record of that file.
            if (v.len() > 8 && file >= 2) v.set_file(file);
            return class_index_value_text(&v);
        }
        return std::string(start, n);
    }
    std::string class_name() const { return ascii_lower(item(1)); }
    std::string text_of_member(const std::string& name) const {
        for (int k = 1;; ++k) {
            const char* start = nullptr;
            size_t n = 0;
            if (!find_item(items.data(), items.size(), 2 * k + 1, &start, &n)) return {};
            if (n > 0 && name_equal(std::string(start, n).c_str(), name.c_str())) return item(2 * k);
        }
    }
};

// The 20 bytes an entry keeps for a text.
std::string key_text(const std::string& text) {
    uint8_t b[kKeyTextMax + 1];
    store_key_text(b, text.c_str());
    return std::string(reinterpret_cast<const char*>(b));
}

// One class's entries for structure ptr in the current file.
struct ClassEntries {
    std::vector<std::string> names;
    Value word{};
    Value ptr{};

    ClassEntries(const std::string& cls, const Value& structure) : names(class_index_names(cls.c_str())) {
        copy_value(&ptr, &structure);
        if (names.empty()) return;
        class_word(cls.c_str(), &word);
        // A long class word is placed in the file once, not again for every entry.
        if (word.len() > 8) place_key_object(&word, structure.file(), true);
    }
    int count() const { return static_cast<int>(names.size()); }
    uint8_t kind(int n) const { return static_cast<uint8_t>(kClassIndexKindBase + n + 1); }
    void add(int n, const std::string& text) const {
        if (!text.empty()) index_add(kind(n), kClassIndexProbability, nullptr, &ptr, nullptr, text.c_str(), nullptr, &word);
    }
    // Only this structure's own entry goes: others of the class may hold the same text, or a
    // text that this one's begins.
    void remove(int n, const std::string& text) const {
        if (!text.empty())
            index_delete_exact(kind(n), kClassIndexProbability, nullptr, &ptr, nullptr, text.c_str(), nullptr, &word);
    }
};

// Kinds run from 0x81 to 0xFF.
constexpr int kMaxClassIndexes = 0x7F;

}  // namespace

std::vector<std::string> class_index_names(const char* cls) {
    std::vector<std::string> names;
    if (!cls || !*cls || name_equal(cls, "kelp")) return names;
    std::vector<std::string> seen{ascii_lower(cls)};
    std::vector<std::string> parents;
    declared(seen[0], &names, &parents);
    parents_indexes(parents, seen, names);
    if (names.size() > static_cast<size_t>(kMaxClassIndexes)) names.resize(kMaxClassIndexes);
    return names;
}

std::string class_index_value_text(const Value* v) {
    if (is_null(v)) return {};
    if ((v->type() == T_STRUCT || v->type() == T_ARRAY) && v->len() == 32) return {};
    return text_copy(v);
}

std::string class_index_member_text(const Image* s, const std::string& member) {
    for (int k = 1; s && k < s->count && s->elements; ++k) {
        std::string label = text_copy(&s->elements[k].label);
        if (!label.empty() && name_equal(label.c_str(), member.c_str()))
            return class_index_value_text(&s->elements[k].value);
    }
    return {};
}

void class_word(const char* cls, Value* out) {
    std::string name = ascii_lower(cls ? cls : "");
    stoklong_plain(name.c_str(), out);
}

void maintain_class_indexes(Image* s, char mode) {
    if (!s || (mode != 'a' && mode != 'c' && mode != 'd')) return;
    const Value& h = s->head;
    // Only structures stored in a class or data file; never stack frames.
    if (h.type() != T_STRUCT || h.memlink() || h.datum() == 0 || h.file() < 2 || (s->iflags & IF_FRAME)) return;
    uint16_t file = h.file();
    if (!file_exists(file)) return;
    Value ptr;
    copy_value(&ptr, &h);
    ptr.set_elem(0);
    ptr.set_len(32);
    StoredValues old;
    old.file = file;
    CurrentFile current(file);

    if (mode == 'd') {
        // The entries were made for what the record holds: its class and its values.
        if (!stored_item_text(&ptr, &old.items)) return;
        ClassEntries gone(old.class_name(), ptr);
        for (int n = 0; n < gone.count(); ++n) gone.remove(n, old.text_of_member(gone.names[n]));
        return;
    }
    const char* c = class_name_of(s);
    std::string cls = ascii_lower(c ? c : "");
    if (cls.empty() || cls == "kelp") return;
    ClassEntries entries(cls, ptr);
    if (entries.count() == 0) return;

    bool have_old = mode == 'c' && stored_item_text(&ptr, &old.items);
    if (have_old) {
        std::string old_cls = old.class_name();
        if (old_cls != cls) {
            // Its class changed: the entries made for the record's class go, the new class's
            // are all added.
            ClassEntries gone(old_cls, ptr);
            for (int n = 0; n < gone.count(); ++n) gone.remove(n, old.text_of_member(gone.names[n]));
            have_old = false;
        }
    }
    for (int n = 0; n < entries.count(); ++n) {
        std::string now = class_index_member_text(s, entries.names[n]);
        if (!have_old) {
            entries.add(n, now);
            continue;
        }
        std::string before = old.text_of_member(entries.names[n]);
        if (key_text(before) == key_text(now)) continue;
        entries.remove(n, before);
        entries.add(n, now);
    }
}

}  // namespace kelp
