// The 10-byte Value that every part of the interpreter passes around.
//
// Layout (little-endian):
//   0..3  datum          immediate data, a record number, a block handle or a variable position
//   4..5  element index  item of a stored string, line of a text, otherwise 0
//   6..7  file number    0 memory only, 1 swap file, 2.. class and data files
//   8     length         strings: bytes incl. NUL (<= 8 inline); numbers 4; float 8; objects 32/33+n
//   9     type and flags low nibble type code, high nibble flags
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace kelp {

// Type codes (low four bits of byte 9).
constexpr uint8_t T_NULL = 0;
constexpr uint8_t T_STRING = 1;    // holds at least one capital, or made by spadtok
constexpr uint8_t T_STRUCT = 2;
constexpr uint8_t T_DATE = 3;
constexpr uint8_t T_TIME = 4;
constexpr uint8_t T_LSTRING = 5;   // no capital letter
constexpr uint8_t T_ARRAY = 6;
constexpr uint8_t T_FLOAT = 8;
constexpr uint8_t T_STORED = 9;    // item of a stored structure's text, read on demand
constexpr uint8_t T_TEXT = 10;
constexpr uint8_t T_VARREF = 11;   // job, stack level, frame element
constexpr uint8_t T_INT = 12;

// Flag bits of byte 9.
constexpr uint8_t F_MEMLINK = 0x10;  // datum is a block handle
constexpr uint8_t F_TEMP = 0x20;     // object lives in the swap file
constexpr uint8_t F_HEAD = 0x40;     // these bytes are the head of a memory block
constexpr uint8_t F_PINNED = 0x80;   // block stays for the whole run

// Bit 0x04 of the type code is a variant bit ignored by equality (1/5, 2/6).
constexpr uint16_t kEqualMask = 0x1BFF;

struct Value {
    uint8_t b[10];

    uint32_t datum() const { uint32_t v; std::memcpy(&v, b, 4); return v; }
    void set_datum(uint32_t v) { std::memcpy(b, &v, 4); }
    uint16_t elem() const { uint16_t v; std::memcpy(&v, b + 4, 2); return v; }
    void set_elem(uint16_t v) { std::memcpy(b + 4, &v, 2); }
    uint16_t file() const { uint16_t v; std::memcpy(&v, b + 6, 2); return v; }
    void set_file(uint16_t v) { std::memcpy(b + 6, &v, 2); }
    uint8_t len() const { return b[8]; }
    void set_len(uint8_t v) { b[8] = v; }
    uint8_t tf() const { return b[9]; }
    void set_tf(uint8_t v) { b[9] = v; }
    uint8_t type() const { return b[9] & 0x0F; }
    uint8_t flags() const { return b[9] & 0xF0; }
    int32_t as_int() const { return static_cast<int32_t>(datum()); }
    double as_float() const { double d; std::memcpy(&d, b, 8); return d; }
    void set_float(double d) { std::memcpy(b, &d, 8); }

    bool memlink() const { return b[9] & F_MEMLINK; }
    bool pinned_flag() const { return b[9] & F_PINNED; }
    bool is_memory_form() const { return b[9] & (F_HEAD | F_PINNED); }
    bool is_immediate() const { return b[8] <= 8; }
    bool is_reference() const { return b[8] > 8; }
    bool is_string_type() const { uint8_t t = type(); return t == T_STRING || t == T_LSTRING || t == T_STORED; }
    bool is_object_type() const { uint8_t t = type(); return t == T_STRUCT || t == T_ARRAY || t == T_TEXT; }
    // Inline characters of a short string (length <= 8).
    const char* inline_text() const { return reinterpret_cast<const char*>(b); }
    char* inline_text() { return reinterpret_cast<char*>(b); }
    // The characters after a 10-byte head (long string block).
    const char* block_text() const { return reinterpret_cast<const char*>(b + 10); }
    char* block_text() { return reinterpret_cast<char*>(b + 10); }

    void clear() { std::memset(b, 0, 10); }
};
static_assert(sizeof(Value) == 10, "a Value is exactly ten bytes");
static_assert(alignof(Value) == 1, "Values are packed into element arrays");

// ---- tests ---------------------------------------------------------------
// Null: datum 0 and not a float (an empty string is null, a float with zero low half is not).
inline bool is_null(const Value* v) { return !v || (v->datum() == 0 && v->type() != T_FLOAT); }
bool equal(const Value* a, const Value* b);
uint16_t value_hash(const Value* v);
uint16_t text_hash(const void* bytes, size_t n);
inline bool is_object(const Value* v) { return v && v->datum() != 0 && v->is_object_type(); }
inline bool is_number_like(const Value* v) {
    return v && (v->type() == T_INT || v->type() == T_DATE || v->type() == T_TIME);
}

// ---- copying -----------------------------------------------------------------
// Copy never carries the memory-head and pinned bits (byte 9 masked with 0x3F).
void copy_value(Value* target, const Value* source);
inline void clear_value(Value* target) { if (target) target->clear(); }
void copy_reference(Value* target, const Value* source);

// Makes target a reference to element n (0-based index) of object v; non-objects are copied.
void make_element_reference(int index, const Value* object, Value* target);

// ---- number characters ---------------------------------------------------------
struct NumberChars {
    char decimal = '.';
    char thousands = ',';
};
NumberChars& number_chars();

// ---- text classification ---------------------------------------------------------
struct TextClass {
    int count = 0;           // characters, stops at 255
    bool capital = false;    // an A-Z was met (and literal mode was off)
    bool not_number = false;
};
// Walks text once; in literal mode capitals are folded to lower case in place.
TextClass classify_text(char* text, bool literal);
// True when the text reads as a number under the number test (configured decimal point).
bool text_is_number(const char* text);
// Numeric text: fewer than 10 characters and no decimal point is an integer.
bool numeric_text_is_integer(const char* text);

// The leading decimal number of a text with "." as the decimal point, as a standard decimal
// conversion reads it (optional spaces and sign, digits, fraction, exponent); 0 when the text
// does not start with one. Hexadecimal forms, "inf" and "nan" are not numbers here.
double read_decimal(const char* text);


// ---- reference text form "(%08lx%04x%04x%02x%02x)" -------------------------------
constexpr int kRefTextLen = 22;
void reference_text(const Value* v, char out[kRefTextLen + 1]);
// Reads the 20 digits after "(" (the closing ")" optional); false when malformed.
bool parse_reference_text(const char* text, Value* out);

// Name comparison ignoring case (bit 0x20); 0 when equal.
int name_compare(const char* a, const char* b);
inline bool name_equal(const char* a, const char* b) { return name_compare(a, b) == 0; }
// The letters A-Z made lower case, every other byte as it is: names are compared without regard
// to the case of ASCII letters only. A null text gives "".
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string ascii_lower(std::string s);
std::string ascii_lower(const char* s);
// Bounded copy: at most size-1 characters and always a NUL; a missing source gives "".
void bounded_copy(char* dest, const char* src, size_t size);

}  // namespace kelp
