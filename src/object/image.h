// The object image: the memory form of a structure, array or text, and the 22-byte element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "object/value_access.h"

namespace kelp {

// Element: value, label, column, word flags (22 bytes).
struct Element {
    Value value;
    Value label;
    uint8_t column;
    uint8_t flags;
};
static_assert(sizeof(Element) == 22, "an element is 22 bytes");

enum WordFlag : uint8_t {
    WF_NOT_STRING = 0x01,   // the value is a number, a date or null (parser)
    WF_SELF = 0x20,         // stored element: value names the structure that holds it
};

enum ImageFlag : uint16_t {
    IF_CHANGED = 0x01,
    IF_FIRST = 0x02,        // first line of its text, or a new object
    IF_PREPARED = 0x04,     // the element list holds the evaluator's prepared tokens, not the line's
                            // words: a reader of the words clears it and splits the line again
    IF_REWRITE = 0x10,      // written with 0x01 on line 0: write again
    IF_LARGE = 0x20,        // text blocks are created as large blocks
    IF_FRAME = 0x80,        // stack frame
    // Set only while the pass of the dropped objects runs (dropped_objects.cpp), cleared by it.
    IF_COLLECT_MARK = 0x4000,      // reachable
    IF_COLLECT_GARBAGE = 0x2000,   // to be freed
};

// The fields stored in a structure record at offset 18 are the 16 bytes from `count` to
// `line_count`; they are laid out here without padding so they can be copied as one block.
struct Image {
    Value head;               // 0: type 2/6/10 with F_HEAD, length 32
    uint16_t count;           // 10
    uint16_t cursor;          // 12
    uint16_t capacity;        // 14
    uint16_t iflags;          // 16
    uint16_t line_field;      // 18
    uint16_t indentation;     // 20
    uint8_t line_count_b[4];  // 22: texts: last line index; array pages: the array's record number
    // In-process links; never written to files.
    Image* first_line;
    Image* next_line;
    char* text;               // the line / item text: inline buffer, separate block, or none
    Element* elements;        // capacity elements
    char inline_text[1];      // text and NUL when it fitted (allocated to its size)

    uint32_t line_count() const { uint32_t v; std::memcpy(&v, line_count_b, 4); return v; }
    void set_line_count(uint32_t v) { std::memcpy(line_count_b, &v, 4); }
    bool text_inline() const { return text == inline_text; }
    uint8_t* stored_fields() { return reinterpret_cast<uint8_t*>(&count); }
};
constexpr size_t kImageStoredFieldsSize = 16;
static_assert(offsetof(Image, count) == 10 && offsetof(Image, line_count_b) == 22,
              "stored image fields keep their record layout");
constexpr size_t kImageBaseSize = offsetof(Image, inline_text);

inline Image* image_of(Value* head) { return reinterpret_cast<Image*>(head); }
inline const Image* image_of(const Value* head) { return reinterpret_cast<const Image*>(head); }

}  // namespace kelp
