// Name tables.
#include "interp/name_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/memory.h"

namespace kelp {

namespace {

// Slot k belongs to entry k of the table. The key is kept as an offset, not a pointer, so it stays
// right when name_enter moves the names buffer to a larger block.
struct HashSlot {
    uint16_t hash;
    uint32_t offset;   // of the key in the names buffer
};

// Entry k is spread over values[k], hashes[k] and, in table 0, argcs[k]; grow_entries replaces
// these arrays together so that they keep one capacity. The nodes form a list, newest first, and a
// cleared table keeps its node.
struct NameTable {
    int number;
    char* names;            // "KFLN"
    uint32_t names_cap;
    uint32_t names_used;
    int count;
    int cap;
    NameValue* values;      // "KFLA"
    HashSlot* hashes;       // "KFLH"
    uint8_t* argcs;         // "KFLP", table 0 only
    NameTable* next;
};

NameTable* g_tables = nullptr;

// Beside each table, the position of the first entry of every key, so that a lookup need not
// walk the entries (the table itself, its buffers and its order stay as they are).
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};
struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
using KeyIndex = std::unordered_map<std::string, int, KeyHash, KeyEqual>;
std::unordered_map<int, KeyIndex>& key_indexes() {
    static std::unordered_map<int, KeyIndex> indexes;
    return indexes;
}
KeyIndex& key_index(const NameTable* t) { return key_indexes()[t->number]; }

constexpr size_t kNameMax = 120;   // characters of a class or method name used in a key

// Builds "\x01class:method\x01" in lower case; returns its length.
size_t build_key(const char* cls, const char* method, char* out) {
    // Null names count as empty, and a longer name is cut to 120 characters, so two names that
    // agree in their first 120 share a key. "Foo" and "Bar" give "\x01foo:bar\x01", length 9.
    size_t n = 0;
    out[n++] = '\x01';
    for (const char* p = cls ? cls : ""; *p && p - (cls ? cls : "") < static_cast<long>(kNameMax); ++p)
        out[n++] = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p + 32) : *p;
    out[n++] = ':';
    for (const char* p = method ? method : ""; *p && p - (method ? method : "") < static_cast<long>(kNameMax); ++p)
        out[n++] = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p + 32) : *p;
    out[n++] = '\x01';
    out[n] = 0;
    return n;
}
// The longest key is 1 + 120 + 1 + 120 + 1 = 243 bytes and the closing zero, which fits the 248
// given here.
constexpr size_t kKeyBuf = 2 * kNameMax + 8;

NameTable* find_table(int number) {
    for (NameTable* t = g_tables; t; t = t->next)
        if (t->number == number) return t;
    return nullptr;
}

NameTable* table_for(int number) {
    if (NameTable* t = find_table(number)) return t;
    auto* t = static_cast<NameTable*>(far_alloc(sizeof(NameTable), "KFLS"));
    if (!t) return nullptr;
    // Number and link are the fields set here; the null pointers and zero counts that the rest of
    // the code starts from must come from far_alloc.
    t->number = number;
    t->next = g_tables;
    g_tables = t;
    return t;
}

// The first entry of a key, or -1.
int find_entry(const NameTable* t, const char* key, size_t n) {
    const KeyIndex& index = key_index(t);
    auto it = index.find(std::string_view(key, n));
    return it == index.end() ? -1 : it->second;
}


bool grow_entries(NameTable* t) {
    int cap = t->count + 10;
    auto* values = static_cast<NameValue*>(far_alloc(sizeof(NameValue) * cap, "KFLA"));
    auto* hashes = static_cast<HashSlot*>(far_alloc(sizeof(HashSlot) * cap, "KFLH"));
    uint8_t* argcs = t->number == kBuiltinTable ? static_cast<uint8_t*>(far_alloc(cap, "KFLP")) : nullptr;
    // The old arrays are still untouched here, so a failed allocation gives back the new blocks
    // and leaves the table usable.
    if (!values || !hashes || (t->number == kBuiltinTable && !argcs)) {
        if (values) far_free("KFLA", values);
        if (hashes) far_free("KFLH", hashes);
        if (argcs) far_free("KFLP", argcs);
        return false;
    }
    if (t->count) {
        std::memcpy(values, t->values, sizeof(NameValue) * t->count);
        std::memcpy(hashes, t->hashes, sizeof(HashSlot) * t->count);
        if (argcs) std::memcpy(argcs, t->argcs, t->count);
    }
    if (t->values) far_free("KFLA", t->values);
    if (t->hashes) far_free("KFLH", t->hashes);
    if (t->argcs) far_free("KFLP", t->argcs);
    t->values = values;
    t->hashes = hashes;
    t->argcs = argcs;
    t->cap = cap;
    return true;
}

void free_buffers(NameTable* t) {
    // The positions in the index belong to the arrays freed below, so both must go together; a
    // stale one would give name_lookup a position that no longer holds its key.
    key_indexes().erase(t->number);
    if (t->names) far_free("KFLN", t->names);
    if (t->values) far_free("KFLA", t->values);
    if (t->hashes) far_free("KFLH", t->hashes);
    if (t->argcs) far_free("KFLP", t->argcs);
    t->names = nullptr;
    t->values = nullptr;
    t->hashes = nullptr;
    t->argcs = nullptr;
    t->names_cap = t->names_used = 0;
    t->count = t->cap = 0;
}

}  // namespace

uint16_t name_key_hash(const char* cls, const char* method) {
    char key[kKeyBuf];
    size_t n = build_key(cls, method, key);
    return text_hash(key, n);
}

int name_enter(int table, const char* cls, const char* method, const NameValue& value, int argc) {
    NameTable* t = table_for(table);
    if (!t) return -1;
    char key[kKeyBuf];
    size_t n = build_key(cls, method, key);
    uint16_t hash = text_hash(key, n);
    // Table 0 skips this search and appends a repeated key as a further entry, which lookups do
    // not reach because the index keeps the first.
    if (table != kBuiltinTable) {
        int k = find_entry(t, key, n);
        if (k >= 0) {
            t->values[k] = value;
            return k;
        }
    }
    // The 12 extra bytes hold the entry index in decimal, its 0x01 and the zero written by
    // snprintf; 256 more spare the next entries a new block. names_used is not moved yet, so a
    // failure below leaves the table consistent.
    if (t->names_used + n + 12 > t->names_cap) {
        uint32_t cap = static_cast<uint32_t>(t->names_used + n + 12 + 256);
        char* names = static_cast<char*>(far_alloc(cap, "KFLN"));
        if (!names) return -1;
        if (t->names) {
            std::memcpy(names, t->names, t->names_used);
            far_free("KFLN", t->names);
        }
        t->names = names;
        t->names_cap = cap;
    }
    if (t->count >= t->cap && !grow_entries(t)) return -1;
    int index = t->count;
    uint32_t offset = t->names_used;
    std::memcpy(t->names + offset, key, n);
    int digits = std::snprintf(t->names + offset + n, 12, "%d\x01", index);
    // The zero from snprintf is not counted, and the next key overwrites it. For entry 2 with the
    // key of "foo" and "bar" this adds 9 + 2 = 11 bytes.
    t->names_used += static_cast<uint32_t>(n + digits);
    t->values[index] = value;
    t->hashes[index] = HashSlot{hash, offset};
    // The count is stored in one byte, so it is held to 0..255: -1 becomes 0 and 300 becomes 255.
    if (t->argcs) t->argcs[index] = static_cast<uint8_t>(argc < 0 ? 0 : argc > 255 ? 255 : argc);
    ++t->count;
    key_index(t).emplace(std::string(key, n), index);   // the first entry of a key stays its answer
    return index;
}

bool name_lookup(int table, const char* cls, const char* method, NameValue* value, int* argc) {
    NameTable* t = find_table(table);
    if (!t || t->count == 0) return false;
    char key[kKeyBuf];
    size_t n = build_key(cls, method, key);
    int k = find_entry(t, key, n);
    if (k < 0) return false;
    if (value) *value = t->values[k];
    if (argc) *argc = t->argcs ? t->argcs[k] : 0;
    return true;
}

int name_table_size(int table) {
    NameTable* t = find_table(table);
    return t ? t->count : 0;
}

void name_table_clear(int table) {
    if (NameTable* t = find_table(table)) free_buffers(t);
}

void free_name_tables() {
    while (g_tables) {
        NameTable* t = g_tables;
        g_tables = t->next;
        free_buffers(t);
        far_free("KFLS", t);
    }
}

void forget_name_tables() {
    g_tables = nullptr;
    // Without this, tables made later under the same numbers would inherit positions of entries
    // that are gone.
    key_indexes().clear();
}

}  // namespace kelp
