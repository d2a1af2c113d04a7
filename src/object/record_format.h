// The records in which long strings and structures are stored, and their validity checks.
//
// String record (a long string):
//    0  1  1 (kind)
//    1  1  0x22 (a valid record)
//    2  2  record length: text length with its NUL + 8
//    4  1  the string's byte 9 (flag bits 0x40 and 0x80 cleared, as in every copy)
//    5  1  the string's length byte
//    6  2  0
//    8  n  the text and its NUL
//
// Structure record (structures and arrays):
//    0  1  2 (kind); 1 in records of the older form, whose raw element array follows at 34
//    1  1  0x22
//    2  2  record length: 34 + item text length + 1 (older form: plus count * 22)
//    4  1  the head's byte 9 masked with 0x3F
//    5  1  the head's length byte (32)
//    6  4  0 (older form: byte 6 bit 0x01 set)
//   10  4  0
//   14  4  the image's line count field
//   18 16  the image's bytes 10..25 (count, cursor, capacity, image flags, line field,
//          indentation, line count)
//   34  n  the item text and its NUL (older form: count * 22 raw element bytes first)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "object/image.h"

namespace kelp {

constexpr uint8_t kRecordMark = 0x22;
constexpr uint8_t kFreedRecordMark = '#';
constexpr uint8_t kKindString = 1;
constexpr uint8_t kKindStructure = 2;
constexpr size_t kStringRecordHead = 8;
constexpr size_t kStructureRecordHead = 34;
// The record length is a 16-bit field.
constexpr size_t kMaxRecordLength = 0xFFFF;
// A structure's placeholder record: ten zero bytes written to obtain a record number.
constexpr size_t kPlaceholderLength = 10;

inline uint16_t record_length_field(const uint8_t* rec) {
    uint16_t v;
    std::memcpy(&v, rec + 2, 2);
    return v;
}

// Builds the string record of a long string block head (its text follows the head).
// out must hold string_record_length(head) bytes.
inline size_t string_record_length(const Value* head) { return kStringRecordHead + head->len(); }
void build_string_record(const Value* head, uint8_t* out);

// Builds the structure record of image s with the given item text (none for empty); out must
// hold structure_record_length(item_len) bytes.
inline size_t structure_record_length(size_t item_len) { return kStructureRecordHead + item_len + 1; }
void build_structure_record(const Image* s, const char* items, size_t item_len, uint8_t* out);

// The validity rule for a record read for Value v: the 0x22 mark and a record of v's kind (a
// string record for a string, a structure record for a structure or array), or the older form
// of a structure record (type 2 in byte 4, bit 0x01 of byte 6) for a structure or array.
bool record_valid_for(const uint8_t* rec, const Value* v);
// Whether the record is in the older structure form.
inline bool older_structure_form(const uint8_t* rec) { return rec[0] == 1 && (rec[4] & 0x0F) == T_STRUCT && (rec[6] & 0x01); }

// What a structure record holds, once its lengths have been checked against the bytes read.
struct StructureRecordView {
    uint16_t count = 0;
    const uint8_t* raw_elements = nullptr;   // older form only: count * 22 bytes
    const char* items = nullptr;             // the item text (NUL-terminated inside the record)
    size_t item_len = 0;
};
// Checks that a structure record of `have` bytes is consistent: its length field covers the
// header and stays within what was read, the element count is at most 256, and the item text
// (after the raw elements of the older form) ends with its NUL inside the record.
// Returns 0 when sound, else the error code to report (405 bad record, 406 bad word count).
int check_structure_record(const uint8_t* rec, size_t have, StructureRecordView* view);
// Checks a string record of `have` bytes: a long-string length byte (9..255) that agrees with
// the record length, and the text ending at its NUL. Returns 0 or 405.
int check_string_record(const uint8_t* rec, size_t have);

}  // namespace kelp
