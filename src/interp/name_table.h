// Name tables: hash-indexed (class, method) keys with a value per entry.
//
//   0       built-ins and compiled-module methods: handler and argument count (first entry wins)
//   2       module markers ("module", name)
//   3       built-in classes ("class", name): the declaration
//   10 + n  methods found in class file n: the stored method text, or none (a cached miss)
//
// A key is "\x01class:method\x01" folded to lower case; in the names buffer each key is followed
// by its entry index in decimal and one more 0x01, so a key never matches a longer name by
// prefix. Every table but 0 replaces the value of an existing key.
#pragma once

#include <cstdint>

#include "object/builtins.h"
#include "object/value_access.h"

namespace kelp {

constexpr int kBuiltinTable = 0;
constexpr int kModuleMarkerTable = 2;
constexpr int kClassTable = 3;
inline int method_location_table(int file) { return 10 + file; }

struct NameValue {
    BuiltinFn fn = nullptr;   // table 0
    Value v{};                // the other tables: a class declaration, a method text, or null
};

// The 16-bit hash of a key (the text hash over its bytes, both 0x01 included).
uint16_t name_key_hash(const char* cls, const char* method);

// Enters (class, method) and returns the entry index (-1 when memory failed).
int name_enter(int table, const char* cls, const char* method, const NameValue& value, int argc = 0);
// Finds (class, method): the first equal entry wins.
bool name_lookup(int table, const char* cls, const char* method, NameValue* value = nullptr, int* argc = nullptr);
// Entries of a table (0 when it does not exist).
int name_table_size(int table);
// Frees and zeroes a table's buffers (the method-location table of a class file after a store).
void name_table_clear(int table);
// Shutdown: every table.
void free_name_tables();
// For tests, after every block was released: forget the tables without touching them.
void forget_name_tables();

}  // namespace kelp
