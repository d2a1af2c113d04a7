// dBASE III tables (".dbf"): the header and field descriptors, records by number, the deletion
// mark, and the field forms other programs read (N right-aligned with their decimals, L as
// T/F/?, D as YYYYMMDD).
//
// File layout (little-endian): a 32-byte header (version, date of last change YY MM DD, record
// count, header length, record length, 20 bytes zero), then one 32-byte descriptor per field
// (name zero-padded in bytes 0-10, type in byte 11, length in byte 16, decimals in byte 17; a C
// field longer than 255 bytes keeps its length in bytes 16 and 17 together), a 0x0D, and from
// the header length on the records: a deletion mark (" " live, "*" deleted) and the fields in
// descriptor order. The header and descriptors are always read from the file; a map only names
// the fields of a table that is to be created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/os_file.h"

namespace kelp {

constexpr uint32_t kDbfHeaderBytes = 32;
constexpr uint32_t kDbfDescriptorBytes = 32;
constexpr uint32_t kMaxRecordWidth = 10240;   // the largest record (one transfer)
constexpr uint8_t kDbfPlain = 0x03;           // dBASE III without memos
constexpr uint8_t kDbfWithMemo = 0x83;        // dBASE III with a memo file

struct DbField {
    char name[11] = {};      // as in the file (capitals for tables this program makes)
    char type = 'C';         // C N L D M, or any other
    uint16_t length = 0;
    uint16_t decimals = 0;
    uint32_t offset = 0;     // of the field's first byte in the record (the mark is byte 0)
};

struct DbHeader {
    uint8_t version = kDbfPlain;
    uint8_t date[3] = {};
    uint32_t records = 0;
    uint16_t header_length = 0;
    uint16_t record_length = 0;
    std::vector<DbField> fields;
};

// Why a header cannot be used.
enum class DbHeaderFault {
    None,
    NotDbase,     // the version's low seven bits are below 3
    TooWide,      // a record longer than 10,240 bytes
    Damaged,      // lengths that do not fit together (or a header cut short)
};

// Reads a header from its bytes (at least the 32 of the header; the descriptors as far as given).
DbHeaderFault parse_dbf_header(const uint8_t* bytes, size_t n, DbHeader* out);
// The header and descriptors of a new table of these fields (offsets are filled in), the date
// bytes of today, ending in 0x0D 0x00 as the older programs write it.
std::vector<uint8_t> dbf_header_bytes(DbHeader* h);
// Whether a table of this version may be written (dBASE III with or without memos).
inline bool dbf_version_writable(uint8_t v) { return v == kDbfPlain || v == kDbfWithMemo; }
// The date bytes of today (years since 1900, month, day).
void dbf_today(uint8_t date[3]);

// ---- field forms ------------------------------------------------------------------------------
// The bytes of a field without the blanks around them.
std::string trimmed_field(const uint8_t* rec, const DbField& f);
// A number in N form: right-aligned in the field with exactly its decimals. False when it does
// not fit (nothing is written then).
bool format_number_field(double value, uint16_t length, uint16_t decimals, char* out);
// A logical field's meaning: 'T' true, 'F' false, '?' unknown (blank or '?').
char logical_of(const uint8_t* rec, const DbField& f);

// ---- an open table -------------------------------------------------------------------------------
struct DbTable {
    OpenFile* file = nullptr;
    DbHeader header;
    bool writable = false;
    bool dated = false;       // the date of last change was written during this opening
    // Records read ahead while the table is read in order (outside multi-user mode, where no
    // other program changes it): the records from `ahead_first` on, dropped by every write.
    std::vector<uint8_t> ahead;
    uint32_t ahead_first = 0;
    uint32_t ahead_count = 0;
    uint32_t last_read = 0;
};

// Reads the header of an open table file. Errors: 221 (not dBASE III, or damaged: named),
// 313 (record too wide).
bool dbf_read_header(DbTable* t, const std::string& shown_name);
// The record count as the header on disk holds it now (re-read in multi-user mode).
bool dbf_record_count(DbTable* t, uint32_t* count);
// Writes a new record count into the header (and the date of today once per opening).
bool dbf_write_count(DbTable* t, uint32_t count);
inline uint64_t dbf_record_offset(const DbTable* t, uint32_t n) {
    return t->header.header_length + static_cast<uint64_t>(n - 1) * t->header.record_length;
}
// Reads record n (1-based) whole into `rec` (record-length bytes); error 140 when it is not there.
// Read in order, the records that follow are read with it (see DbTable).
bool dbf_read_record(DbTable* t, uint32_t n, uint8_t* rec);
bool dbf_write_record(DbTable* t, uint32_t n, const uint8_t* rec);
// The deletion mark of record n, read from the file, and a new mark written.
bool dbf_read_mark(DbTable* t, uint32_t n, uint8_t* mark);
bool dbf_write_mark(DbTable* t, uint32_t n, uint8_t mark);
// Writes record n as the new last record, followed by the end mark 0x1A other programs write.
bool dbf_append_record(DbTable* t, uint32_t n, const uint8_t* rec);

// The whole-file lock of a table, waiting for another program's hold as a read waits for its
// record (the same tries, "File locked . . ." on the message line). Outside multi-user mode it
// is granted at once.
bool dbf_lock(DbTable* t);
void dbf_unlock(DbTable* t);

}  // namespace kelp
