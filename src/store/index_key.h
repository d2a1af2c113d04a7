// Entries of the B-tree index and the stored form of their key Values.
//
// Index entry (48 bytes, the same in a node and in a cursor):
//    0  1  kind; 0x80 marks a key entry
//    1 10  obj   (stored form)
//   11 10  att   (stored form); in a key entry bytes 11..30 hold a text of at most 19
//                characters, lower-cased, ended by a zero byte
//   21  1  probability byte: 127 - p for a probability p other than 0, else 0
//   22 10  val   (stored form)
//   32 10  ptr   (stored form)
//   42  2  found mark: 1 in every stored entry
//   44  4  child: record number of the node with the entries between this one and the next
// The key is bytes 0..41, compared byte by byte as unsigned numbers.
//
// Stored form of a key Value: null is ten zero bytes; strings are lower-cased except in entries
// of kind "z"; a short string stays inline with the lower-case string type; integers hold their
// bytes most significant first; a record reference (structure, text, array, long string) keeps
// only its record number and length/type bytes, its file being the index's own file; the flag
// bits 0x20, 0x40 and 0x80 are cleared. A reference that cannot be stored that way (an object
// never written, an object of another file, a long string held only in memory) is first placed in
// the index's file by the object model (store/object_model_link.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/value.h"

namespace kelp {

constexpr size_t kEntrySize = 48;
constexpr size_t kKeySize = 42;
constexpr size_t EO_KIND = 0;
constexpr size_t EO_OBJ = 1;
constexpr size_t EO_ATT = 11;
constexpr size_t EO_TEXT = 11;
constexpr size_t EO_PROB = 21;
constexpr size_t EO_VAL = 22;
constexpr size_t EO_PTR = 32;
constexpr size_t EO_FOUND = 42;
constexpr size_t EO_CHILD = 44;
constexpr size_t kKeyTextMax = 19;
constexpr uint8_t kKeyEntryBit = 0x80;
constexpr uint8_t kKindCaseKept = 0x7A;   // "z": strings keep their case

struct IndexEntry {
    uint8_t b[kEntrySize];

    uint8_t kind() const { return b[EO_KIND]; }
    bool is_key_entry() const { return b[EO_KIND] & kKeyEntryBit; }
    Value* field(size_t off) { return reinterpret_cast<Value*>(b + off); }
    const Value* field(size_t off) const { return reinterpret_cast<const Value*>(b + off); }
    const char* text() const { return reinterpret_cast<const char*>(b + EO_TEXT); }
    uint16_t found() const { uint16_t v; std::memcpy(&v, b + EO_FOUND, 2); return v; }
    void set_found(uint16_t v) { std::memcpy(b + EO_FOUND, &v, 2); }
    uint32_t child() const { uint32_t v; std::memcpy(&v, b + EO_CHILD, 4); return v; }
    void set_child(uint32_t v) { std::memcpy(b + EO_CHILD, &v, 4); }
};
static_assert(sizeof(IndexEntry) == kEntrySize && alignof(IndexEntry) == 1);

inline uint8_t probability_byte(uint16_t p) { return p ? static_cast<uint8_t>(127 - p) : 0; }
inline int probability_of(uint8_t byte) { return byte ? 127 - byte : 0; }

// Compares the first n bytes of two keys as unsigned bytes (<0, 0, >0).
inline int key_compare(const uint8_t* a, const uint8_t* b, size_t n = kKeySize) { return std::memcmp(a, b, n); }

// Whether v names a record (structure, text, array or long string) rather than holding its datum.
bool key_value_is_reference(const Value* v);
// Whether reference v can be stored as a key of the index of file `file`: written (not a
// memory link), in that file, with a record number.
bool key_reference_storable(const Value* v, uint16_t file);
// The stored form of v (none = null) for an entry of the given kind in the index of `file`.
// False, with out cleared, when v is a reference that cannot be placed in that file.
bool stored_key_value(const Value* v, uint8_t kind, uint16_t file, Value* out);
// The inverse for a caller: references take the file's number, integers their normal byte order.
void turn_back_key_value(Value* field, uint16_t file);
// Back to the stored form from a turned-back field (a found cursor used as the next key).
void restore_stored_key_value(Value* field);
// The text of a key entry: at most 19 characters, lower-cased, zero-padded to 20 bytes.
void store_key_text(uint8_t* dest20, const char* text);
// len(v) of the match length: characters of a short string, 10 for anything else.
size_t key_part_length(const Value* stored);

}  // namespace kelp
