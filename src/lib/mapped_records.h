// Records of mapped files as structures: a record's bytes read into the elements of a structure
// by the map's fields, and a record built from a structure's elements.
//
// Field forms, by dBASE type: C (and any other type) text without the blanks around it; N a
// number (written right-aligned with exactly its decimals; a number too long for its field is
// error 228 and nothing is written); L true or null (written T or F, "?" kept); D a date
// (written YYYYMMDD); M the memo's text (its size in bytes in the element "kmrn" + the element
// name), written to the memo file and its block number kept in the field. Fixed-width maps
// fill fields with zero bytes, the others with blanks. Delimited records are lines of fields in
// double quotes separated by commas.
#pragma once

#include <cstdint>
#include <string>

#include "base/value.h"
#include "store/file_map.h"

namespace kelp {

// Reads a record (n bytes; for a delimited map, the line) into `target` when it is a
// structure, else into a new structure of the map's class; a map without fields gives the
// bytes as a string. A dBASE record sets "kdbrec" to `record`. The Value is left in *out.
bool read_mapped_record(ProgramFile* pf, const uint8_t* bytes, uint32_t n, const Value* target, uint32_t record,
                        Value* out);
// Builds a record of the map's width from a value into `buf`. `on_disk` is the record as the
// file holds it now (a table record's memo blocks are reused from it), or none. False when a
// field cannot take its element (the error was reported).
bool build_mapped_record(ProgramFile* pf, const Value* value, uint8_t* buf, uint32_t width, const uint8_t* on_disk);
// The line of a delimited map built from a value.
std::string delimited_line(ProgramFile* pf, const Value* value);

// A new structure of a class (of class kelp when the class is not declared).
bool new_structure(const std::string& cls, Value* out);

// The memo text bytes of a value: the lines of a text joined by CR LF (no line end after the
// last), or the text of any other value.
std::string memo_bytes_of(const Value* v);
// A memo's bytes as a text: lines end at CR LF, a lone CR or LF, or the soft break 0x8D 0x0A;
// empty lines are kept. None for no bytes.
Value* memo_text_value(const std::string& bytes);

}  // namespace kelp
