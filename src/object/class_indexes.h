// Class indexes: a class declares an index with an element labelled "index" whose value names
// the member to index (written "index:name" in the declaration line). Every structure of such a
// class that is stored in a class or data file has one entry per index in the index of its own
// file:
//    kind         0x80 + n, n = 1, 2, ... the index's position among the class's indexes: the
//                 class's own first, then its parents' in the order the method lookup visits
//                 them (direct parents first, then theirs)
//    probability  100
//    obj          the class word
//    text         the member's value as text (its first 19 characters, lower-cased)
//    ptr          the structure
// A member whose value is empty as text has no entry. Structures of the swap file, stack frames
// and structures of the root class `kelp` have none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/image.h"

namespace kelp {

constexpr uint8_t kClassIndexKindBase = 0x80;
constexpr uint16_t kClassIndexProbability = 100;
// Longest member name an index declaration gives.
constexpr size_t kClassIndexNameMax = 80;

// The members that the indexes of a class index, in index order (entry kind 0x80 + position + 1).
// None for `kelp`, for a class without declaration and for one that declares no index.
std::vector<std::string> class_index_names(const char* cls);

// The text an index keeps for a value: empty for null, and for a structure or array (which have
// no text; they are not loaded to find that out).
std::string class_index_value_text(const Value* v);
// The text of member `member` of structure s as it is in memory (elements from 1 on; s's element
// cursor is left alone, it is stored with the structure).
std::string class_index_member_text(const Image* s, const std::string& member);

// The class word of the entries of class `cls`: its name, lower-cased, as a string Value.
void class_word(const char* cls, Value* out);

// Keeps the class index entries of structure s up to date:
//   'a'  adds the entries for its present values;
//   'c'  after s changed in memory, before its record is rewritten: for every index whose
//        value differs from the one in s's stored record (as the entry's text), the old entry
//        is removed and the new one added; a record that holds no values yet (the placeholder
//        of a first write) adds them all, and a record of another class has that class's
//        entries removed and all of the new class's added;
//   'd'  before s's record is deleted: removes the entries made for that record's class and
//        values.
// An entry is removed only with its own structure as ptr: other structures may share its
// text, or have a text it begins.
// The structure writer calls it with 'c'; object deletion calls it with 'd'.
void maintain_class_indexes(Image* s, char mode);


}  // namespace kelp
