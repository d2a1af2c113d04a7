// dBASE tables as the Db built-ins use them: opening a program file's table (its header read
// from the file), its memo file and its index files; index keys; keeping the indexes up to date;
// and the one step routine of Db:Go, Db:Skip and the scans of Db:Pack.
//
// Index keys. A key expression that names one field (as the index files of other programs
// do) takes that field's bytes as they are; a number field gives the number in the form those
// programs keep numeric keys (zero-padded digits, a negative number's digits mirrored below
// "0", so that the bytes sort as the numbers do). Any other expression is evaluated with the
// record's fields as variables (each the field's bytes, untrimmed); a number it gives is kept
// in the numeric form. Keys keep the letter case their expression gives, as the other
// programs' index files do: an index that is to ignore case says so in its expression
// (To:Ucs(name)). A seek whose key is not found as given, but would be in capitals, finds the
// capitals (indexes written by earlier versions hold capitals).
#pragma once

#include <cstdint>
#include <string>

#include "base/value.h"
#include "store/file_map.h"

namespace kelp {

// The program file named by a Db built-in's file argument, with its table open: errors 222
// (no name, not a dBASE map), 223 (no such file), 224 (cannot be opened), 221 and 313 (header).
ProgramFile* db_table(const Value* file_arg, const char* builtin);
// The same for a program file entry at hand.
bool db_open_table(ProgramFile* pf, const char* builtin);
// Whether the table may be changed (only dBASE III tables are written): else error 224.
bool db_writable(ProgramFile* pf, MapDetail* m, const char* builtin);
// Opens the memo file when the table has memo fields (errors 225, 226).
bool db_memo(ProgramFile* pf, MapDetail* m);
// The active index, opened on first use; none for physical order or after an error (227, 225,
// 226; *failed says which).
IndexDef* db_active_index(MapDetail* m, bool* failed);
// Opens index definition i (errors 225, 226).
bool db_open_index(MapDetail* m, IndexDef& d);

// In multi-user mode, what is kept of the files in memory may be stale once this program takes
// the table's lock: the record count and index pages are read again.
bool db_lock(MapDetail* m);
void db_unlock(MapDetail* m);

// The key of a record buffer for an index (key-size bytes); false for an empty buffer.
bool db_record_key(MapDetail* m, IndexDef& d, const uint8_t* rec, std::string* key);
// A Db:Seek key: the argument in the index's key form (numbers and dates as keys keep them);
// `whole` tells that the whole key must match for the seek to count as found.
std::string db_seek_key(IndexDef& d, const Value* key, bool* whole);
// Every index gets the record's new key in place of its old one (old none: only the insert).
bool db_update_indexes(MapDetail* m, uint32_t record, const uint8_t* old_rec, const uint8_t* new_rec);

// Reads record n into the old record buffer.
bool db_read_old(MapDetail* m, uint32_t n);
// The step routine: mode 't' top, 'b' bottom, 'r' relative (count records from `record`).
// *result is the record reached (0 off either end, with flag 2 or 4). False on an error.
bool db_step(MapDetail* m, char mode, int32_t count, int64_t record, uint32_t* result);
// The record count (fresh in multi-user mode).
bool db_record_count(MapDetail* m, uint32_t* count);

// The key width of an index that is to be made: the map's, else the length of the field its
// expression names (its decimals for a number field); 0 when neither says.
uint16_t db_key_width(const MapDetail* m, const IndexDef& d, uint16_t* decimals);

// Creates the table of an entry's map anew (Db:Create, File:Create of a dBASE map): the table
// with its header, the memo file when a field is a memo, and every index file empty.
bool db_create_table(ProgramFile* pf, const char* builtin);

}  // namespace kelp
