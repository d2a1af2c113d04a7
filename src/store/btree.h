// The B-tree index of a record file.
//
// Every record file has one index; its root's record number is in the file header. Method
// indexes, text block indexes, array pages, shared long strings, rules and keys are all entries
// of that one tree, told apart by their kind byte (index_key.h has the entry layout). All
// operations work on the index of the current file, under its file lock.
//
// Index node: one record, written as 968 bytes so that it always takes one large block:
//    0  2  node mark 17
//    2  1  entry count 0..20
//    3  1  0
//    4  4  child 0: the node holding the entries before entry 0; 0 in a leaf
//    8 960 20 entries of 48 bytes
// A node other than the root holds 10 to 20 entries, the root 1 to 20; an empty index has root
// 0; all leaves are at one depth.
//
// A search names a key and a match length L (from the key parts given): find gives the first
// entry not below the key, next the first entry after it, previous the last entry before it,
// each only when its first L bytes equal the key's. The cursor holds the entry found (with its
// fields turned back for the caller and found mark 1) or found mark 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/value.h"
#include "store/index_key.h"

namespace kelp {

constexpr size_t kNodeSize = 968;
constexpr uint16_t kNodeMark = 17;
constexpr int kNodeMaxEntries = 20;
constexpr int kNodeMinEntries = 10;
constexpr size_t NO_COUNT = 2;
constexpr size_t NO_CHILD0 = 4;
constexpr size_t NO_ENTRIES = 8;

// Search modes.
constexpr char IX_FIND = 0;
constexpr char IX_NEXT = 'n';
constexpr char IX_PREVIOUS = 'p';

// Inserts the entry (kind, probability, ptr, val, str or att, obj) unless its 42-byte key is
// already stored. The cursor, when given, receives the entry built.
void index_add(uint8_t kind, uint16_t probability, IndexEntry* cursor, const Value* ptr, const Value* val,
               const char* str, const Value* att, const Value* obj);
// Removes the first entry whose first L bytes equal the key's; the cursor's found mark tells
// whether one was removed (it then holds that entry).
void index_delete(uint8_t kind, uint16_t probability, IndexEntry* cursor, const Value* ptr, const Value* val,
                  const char* str, const Value* att, const Value* obj);
// Removes the one entry whose whole 42-byte key (ptr included) equals the key built; the cursor
// as for index_delete. For an owner taking back its own entry, where entries of other owners
// may share every other part.
void index_delete_exact(uint8_t kind, uint16_t probability, IndexEntry* cursor, const Value* ptr, const Value* val,
                        const char* str, const Value* att, const Value* obj);
// Finds (IX_FIND), or steps to the next or previous entry (IX_NEXT, IX_PREVIOUS). A cursor with
// found mark 1 is itself the key; otherwise the key is built from the arguments. k key parts
// decide L. The result is the cursor's ptr field when an entry was found, else none.
Value* index_search(uint8_t kind, uint16_t probability, char mode, int k, IndexEntry* cursor, const Value* ptr,
                    const Value* val, const char* str, const Value* att, const Value* obj);

// Visits every entry of the current file's index in key order, in stored form (child field 0).
// False when the index cannot be read whole (a node missing or damaged, entries out of order) or
// the visitor returned false; the entries visited so far were seen.
bool index_walk_all(const std::function<bool(const IndexEntry&)>& visit);
// Builds the index of the current file, which has none yet, from entries in stored form sorted
// by their 42-byte keys without duplicates: the nodes are filled with up to 20 entries each (a
// tree built by adding them one by one in order would leave most nodes half empty). The nodes
// take the records in `reserved` (records of the size of a node, written beforehand) while they
// last, then new ones; reserved records left over are deleted. False when the file has an index
// already or a node could not be written.
bool index_bulk_load(const std::vector<IndexEntry>& sorted, const std::vector<uint32_t>* reserved = nullptr);
// How many nodes the bulk load makes for n entries.
size_t index_bulk_nodes(size_t n);

// The key a search would build from these arguments, in stored form (false when there is no
// current file or a reference cannot be placed); and a cursor's entry back in stored form. For
// callers that check that a walk moves on (stored form keeps the index's order).
bool index_stored_key(uint8_t kind, uint16_t probability, const Value* ptr, const Value* val, const char* str,
                      const Value* att, const Value* obj, IndexEntry* out);
void index_stored_form(const IndexEntry& cursor, IndexEntry* out);
// Error 232 for a walk of the current file's index that would give the same entry again: the
// index is damaged.
void report_walk_stuck();

// Cursor accessors: none unless the found mark is 1.
const Value* cursor_obj(const IndexEntry* c);
const Value* cursor_att(const IndexEntry* c);
const Value* cursor_val(const IndexEntry* c);
const Value* cursor_ptr(const IndexEntry* c);
const char* cursor_text(const IndexEntry* c);
int cursor_probability(const IndexEntry* c);
int cursor_found(const IndexEntry* c);

// The one index state that every operation reuses.
struct IndexState {
    Value root{};             // the current file's index root and the file's number
    char mode = IX_FIND;
    size_t match_length = 0;
    bool deleting = false;
    bool underflow = false;
    bool damaged = false;     // a node could not be used: the operation changes nothing more
};
IndexState& index_state();

}  // namespace kelp
