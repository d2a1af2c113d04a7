// Items of a stored structure's item text.
#include "object/item_text.h"

#include <cstring>

namespace kelp {

// Skips i separators from the start. In "a", 0x01, 0x01, "b" (length 4), item 1 is found with
// length 0, item 2 is "b" and item 3 gives false, leaving the outputs unset.
bool find_item(const char* items, size_t len, int i, const char** start, size_t* n) {
    if (!items || i < 0) return false;
    size_t pos = 0;
    for (int k = 0; k < i; ++k) {
        const void* sep = std::memchr(items + pos, kItemSeparator, len - pos);
        if (!sep) return false;
        pos = static_cast<size_t>(static_cast<const char*>(sep) - items) + 1;
    }
    const void* end = std::memchr(items + pos, kItemSeparator, len - pos);
    size_t stop = end ? static_cast<size_t>(static_cast<const char*>(end) - items) : len;
    *start = items + pos;
    *n = stop - pos;
    return true;
}

bool ItemCursor::find(int i, const char** start, size_t* n) {
    if (!items_ || i < 0) return false;
    // The position only moves forward, so an earlier item means starting over from the first.
    if (i < index_) {
        index_ = 0;
        pos_ = 0;
    }
    // index_ and pos_ advance together, so a failed search leaves the cursor on the last item,
    // still usable.
    for (; index_ < i; ++index_) {
        const void* sep = std::memchr(items_ + pos_, kItemSeparator, len_ - pos_);
        if (!sep) return false;
        pos_ = static_cast<size_t>(static_cast<const char*>(sep) - items_) + 1;
    }
    const void* end = std::memchr(items_ + pos_, kItemSeparator, len_ - pos_);
    size_t stop = end ? static_cast<size_t>(static_cast<const char*>(end) - items_) : len_;
    *start = items_ + pos_;
    *n = stop - pos_;
    return true;
}

bool text_needs_reference_form(const char* text) {
    return text && (text[0] == '(' || std::strchr(text, kItemSeparator) != nullptr);
}

bool parse_reference_item(const char* item, size_t n, Value* out) {
    // The length is compared first, so an empty item is never read.
    if (n != static_cast<size_t>(kRefTextLen) || item[0] != '(' || item[n - 1] != ')') return false;
    char buf[kRefTextLen + 1];
    // An item has no NUL of its own; the copy supplies one.
    std::memcpy(buf, item, n);
    buf[n] = 0;
    return parse_reference_text(buf, out);
}

// Items must come in rising order: a lower i is simply appended as the next item. On a new
// builder, start(2) writes two separators and leaves next_ at 3.
void ItemTextBuilder::start(int i) {
    while (next_ < i) {
        if (next_ > 0) out_ += kItemSeparator;
        ++next_;
    }
    if (next_ > 0) out_ += kItemSeparator;
    ++next_;
}

void ItemTextBuilder::put(int i, const char* text, size_t n) {
    start(i);
    if (n) out_.append(text, n);
}

void ItemTextBuilder::put_reference(int i, const Value* v) {
    char ref[kRefTextLen + 1];
    reference_text(v, ref);
    put(i, ref, kRefTextLen);
}

}  // namespace kelp
