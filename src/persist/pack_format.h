// The pack file: a record file's live contents as text (extension ".kpk"), lines ended by a
// carriage return and a line feed.
//
// For every record carried:
//   KelpData:"old record,byte 1,length,byte 4,byte 5,byte 6,word at 8,long at 10,long at 14,referred"
//   then, for a text block      its bytes from offset 18 to its length, raw (the lines, then a NUL)
//         for a long string     its bytes from offset 8 to its length, raw (the text and its NUL)
//         for a structure/array   Struct:"count,cursor,capacity,image flags,line field,indentation,line count"
//                               and one element line per element:  "  label:value"
//   then an empty line.
// For every index entry carried (after the records):
//   KelpIndex:"kind,probability byte"
//     obj:value
//     att:value   val:value     (one line each; a key entry has instead   text:"its text")
//     ptr:value
//   then an empty line.
// A structure is rebuilt from its element lines (the length its data line gives is that of the
// record packed); a text block or long string takes the length its data line gives.
// Then KelpEntries:"number of index entries", an empty line, and the 21-byte trailer: the text
// "Count:referred/records" padded with blanks to 20 characters, and the byte 0x1A. "referred" is
// 1 in a data line when a structure or an index entry names the record.
//
// Values (element labels and values, index fields):
//   (nothing)             null
//   "text"                a string; the text runs to the last double quote of the line
//   x"48656c6c6f"         a string holding a carriage return or line feed, in hexadecimal
//   -12                   an integer
//   (0000000c00000000040c) any other value, its ten bytes in the reference text form (numbers,
//                         dates, times and floating-point values keep their type and bytes)
//   (123,0,10,32)         a record of the file: old record number, element index, type byte,
//                         length byte
// A label is written as its plain text when that cannot be read as another form.
// In index fields, strings, integers and records are the stored key forms (strings lower case
// but in kind "z", integers in their usual byte order here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "object/value_access.h"
#include "store/index_key.h"

namespace kelp {

constexpr const char* kPackDataTag = "KelpData:";
constexpr const char* kPackStructTag = "  Struct:";
constexpr const char* kPackIndexTag = "KelpIndex:";
constexpr const char* kPackEntriesTag = "KelpEntries:";
constexpr size_t kPackTrailerSize = 21;
constexpr size_t kPackCountWidth = 20;
constexpr uint8_t kPackEnd = 0x1A;

// A value as the pack file holds it.
struct PackValue {
    enum class Kind { Null, Text, Integer, Exact, Record };
    Kind kind = Kind::Null;
    std::string text;   // Text
    Value v{};          // Integer, Exact: the Value; Record: datum = old record number, elem, len, type

    static PackValue record(uint32_t rec, uint16_t elem, uint8_t tf, uint8_t len);
};

// Written forms: in a value position (after the colon) and in a label position.
std::string format_pack_value(const PackValue& p);
std::string format_pack_label(const PackValue& p);
// Read forms; false when the text is no value of its position.
bool parse_pack_value(const std::string& text, PackValue* out);
bool parse_pack_label(const std::string& text, PackValue* out);

// An item of a structure's item text as a pack value (holder: a record file other than the swap
// file). False when the item is damaged (a malformed reference form, a text longer than a string).
bool pack_value_of_item(const char* item, size_t n, PackValue* out);

// A stored index field (ten bytes) as a pack value, and back.
PackValue pack_value_of_field(const Value& field);
bool field_of_pack_value(const PackValue& p, Value* field);
// The text of a key entry (entry bytes 11..31).
PackValue pack_value_of_key_text(const IndexEntry& e);
bool key_text_of_pack_value(const PackValue& p, IndexEntry* e);

// The numbers of a data line, a Struct line and an index header.
struct PackDataLine {
    uint32_t record = 0;
    uint8_t b1 = 0;
    uint16_t length = 0;
    uint8_t b4 = 0, b5 = 0, b6 = 0;
    uint16_t w8 = 0;
    uint32_t l10 = 0, l14 = 0;
    bool referred = false;
};
struct PackStructLine {
    uint16_t count = 0, cursor = 0, capacity = 0, flags = 0, line = 0, indentation = 0;
    uint32_t line_count = 0;
};
std::string format_data_line(const PackDataLine& d);
std::string format_struct_line(const PackStructLine& s);
std::string format_index_line(uint8_t kind, uint8_t probability);
std::string format_entries_line(uint32_t n);
// The 21-byte trailer; empty when the counts do not fit in 20 characters.
std::string format_trailer(uint32_t referred, uint32_t records);
bool parse_data_line(const std::string& line, PackDataLine* out);
bool parse_struct_line(const std::string& line, PackStructLine* out);
bool parse_index_line(const std::string& line, uint8_t* kind, uint8_t* probability);
bool parse_entries_line(const std::string& line, uint32_t* n);
// The first 20 bytes of the trailer; false when they do not begin with "Count:" and two numbers.
bool parse_trailer(const char* first20, uint32_t* referred, uint32_t* records);

// "label:value" with two blanks in front; and the two halves of such a line (false without a
// colon).
std::string format_element_line(const std::string& label, const std::string& value);
bool split_element_line(const std::string& line, std::string* label, std::string* value);

}  // namespace kelp
