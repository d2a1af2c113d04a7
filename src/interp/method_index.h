// The method index of a class file: entries of kind "y" in the file's B-tree.
//
// Every method and class declaration read from a source file is a stored text, entered under the
// key (class word, method word); a declaration is entered under (`class`, declared class). For
// every class that has a method, (`class`, class word) also exists: the declaration's text, or
// the word `kelp` while no declaration was read. Entries carry probability 100 and no val.
//
// Lookups compare the whole key. (A search by key parts matches a short word as a prefix of a
// longer one, so "sho" would find "show"; every search here names obj, att and val.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "object/value_access.h"

namespace kelp {

constexpr uint8_t kMethodIndexKind = 'y';
constexpr uint16_t kMethodProbability = 100;

// A class or method name as a key word: lower case (A-Z folded), at most 79 characters; an empty
// name gives the null Value.
Value key_word(const std::string& name);

// The value entered under (cls, method) in the current file's method index: a text Value naming
// the stored text's first line, or for a class known only from its methods the word `kelp`.
bool method_index_find(const std::string& cls, const std::string& method, Value* value);

// One entry met by a walk: class word, method word (texts) and the value.
struct MethodIndexEntry {
    std::string cls;
    std::string method;
    Value value{};
    bool is_text() const { return value.type() == T_TEXT && value.datum() != 0; }
};
// Visits the current file's method index in index order; with a class word, only that class's
// entries. The visitor returns false to stop.
void method_index_walk(const std::string* cls, const std::function<bool(const MethodIndexEntry&)>& visit);

// Changes to the current file's index; each gives false when the index did not change as asked.
bool method_index_insert(const Value& cls, const Value& method, const Value& value);
bool method_index_remove(const Value& cls, const Value& method, const Value& value);

// ---- the lookup the interpreter uses ------------------------------------------------------
// The highest file number in the list of record files (class files are 2 up to it).
int last_record_file();
// (cls, method) in record file `file`: the value entered there (see method_index_find). The
// file's content flags are asked first, so files that hold no such method are not searched.
bool class_file_find(int file, const char* cls, const char* method, Value* value);

}  // namespace kelp
