// The item text of a stored structure: the value of element k is item 2k, its label item
// 2k + 1, the items separated by the byte 0x01. An item is empty (null), the text of a string,
// or the reference text form "(" + 20 hexadecimal digits + ")" of any other Value.
#pragma once

#include <cstddef>
#include <string>

#include "object/value_access.h"

namespace kelp {

constexpr char kItemSeparator = 0x01;

// Finds item i of an item text of `len` characters: its first character and its length.
// False when the text has fewer items.
bool find_item(const char* items, size_t len, int i, const char** start, size_t* n);

// The same for items read in rising order from one text that does not change meanwhile (the
// elements of a structure being loaded): each search goes on from where the last one stopped,
// so reading every item is one pass over the text instead of one per item.
class ItemCursor {
public:
    ItemCursor(const char* items, size_t len) : items_(items), len_(len) {}
    const char* items() const { return items_; }
    bool find(int i, const char** start, size_t* n);

private:
    const char* items_;
    size_t len_;
    int index_ = 0;    // the item that starts at pos_
    size_t pos_ = 0;
};

// Whether a string must be stored in reference form so that it reads back as the same string:
// a text that begins with "(" would read as a reference, one holding 0x01 as two items.
bool text_needs_reference_form(const char* text);

// Reads an item written in reference form; false when it is not exactly "(" + 20 hexadecimal
// digits + ")".
bool parse_reference_item(const char* item, size_t n, Value* out);

// Collects items in order.
class ItemTextBuilder {
public:
    // Starts item i (items before it are added empty) and appends its text.
    void put(int i, const char* text, size_t n);
    void put_reference(int i, const Value* v);
    const std::string& text() const { return out_; }

private:
    void start(int i);
    std::string out_;
    int next_ = 0;
};

}  // namespace kelp
