// Value construction, comparison and hashing.
#include "base/value.h"

#include <cstdio>
#include <cstdlib>

#include "base/run_state.h"
#include "base/memory.h"

namespace kelp {

// The one shared instance, built on the first call and returned by reference, so a decimal point
// changed through it takes effect in text_is_number and numeric_text_is_integer at once.
NumberChars& number_chars() {
    static NumberChars chars;
    return chars;
}

bool equal(const Value* a, const Value* b) {
    // A null pointer equals a value whose length and type byte are both 0; the datum is not looked
    // at.
    if (!a) return !b || (b->len() == 0 && b->tf() == 0);
    if (!b) return a->len() == 0 && a->tf() == 0;
    if (std::memcmp(a->b, b->b, 8) != 0) return false;
    uint16_t wa = static_cast<uint16_t>(a->b[8] | (a->b[9] << 8));
    uint16_t wb = static_cast<uint16_t>(b->b[8] | (b->b[9] << 8));
    // The mask keeps the whole length byte but only bits 0x1B of byte 9. Types 1 and 5 therefore
    // compare equal, and the temp, head and pinned flags do not count, while F_MEMLINK does.
    return (wa & kEqualMask) == (wb & kEqualMask);
}

uint16_t value_hash(const Value* v) {
    if (!v) return 0;
    uint16_t w[5];
    std::memcpy(w, v->b, 10);
    // Uses the mask of equal(), so that two values differing only in ignored bits share a hash.
    // Integer 5 (length 4, type 12) gives 9 * 5 + 0x0804 = 2097.
    uint32_t h = 9u * w[0] + w[1] + 2u * w[2] + w[3] + (w[4] & kEqualMask);
    return static_cast<uint16_t>(h);
}

uint16_t text_hash(const void* bytes, size_t n) {
    if (!bytes || n == 0) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint16_t h = 0;
    size_t i = 0;
    uint16_t prev = 0;
    for (; i + 1 < n; i += 2) {
        uint16_t w = static_cast<uint16_t>(p[i] | (p[i + 1] << 8));
        // The shift drops the top bit each time, so a word stops influencing the result once 16
        // more have followed it.
        h = static_cast<uint16_t>((h << 1) ^ w);
        prev = w;
    }
    if (n & 1) {
        // The odd last byte joins the high byte of the previous word.
        uint16_t v = static_cast<uint16_t>(p[n - 1] | (prev & 0xFF00));
        // For "abc" the first word is 0x6261, the last one 0x6263, and the hash 0xC4C2 ^ 0x6263 =
        // 0xA6A1.
        h = static_cast<uint16_t>((h << 1) ^ v);
    }
    return h;
}

void copy_value(Value* target, const Value* source) {
    // Copying a value onto itself changes nothing, so its head and pinned bits stay.
    if (!target || target == source) return;
    if (is_null(source)) {
        // A source with datum 0 that is no float loses its length and type too, so every null copy
        // is ten zero bytes.
        target->clear();
        return;
    }
    std::memcpy(target->b, source->b, 10);
    target->b[9] &= 0x3F;
}

// Moves only datum, element and file. The target keeps its own length and type byte, even when the
// source is null.
void copy_reference(Value* target, const Value* source) {
    if (!target) return;
    if (!source) { std::memset(target->b, 0, 8); return; }
    std::memmove(target->b, source->b, 8);
}

// ---- text classification -------------------------------------------------------

bool text_is_number(const char* text) {
    if (!text || !*text) return false;
    const char dp = number_chars().decimal;
    const char* p = text;
    if (*p == '+' || *p == '-') {
        ++p;
        if (!*p) return false;
    }
    if (p[0] == dp && p[1] == 0 && p == text) return false;
    bool seen_dp = false, seen_exp = false, digits = false;
    for (; *p; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') { digits = true; continue; }
        if (c == dp && !seen_dp && !seen_exp) { seen_dp = true; continue; }
        if ((c == 'e' || c == 'E') && !seen_exp) {
            // An exponent needs an explicit plus: "1e+5" passes, "1e5" and "1e-5" do not.
            if (p[1] != '+') return false;
            seen_exp = true;
            ++p;   // the '+'
            continue;
        }
        return false;
    }
    (void)digits;
    return true;
}

TextClass classify_text(char* text, bool literal) {
    TextClass tc;
    if (!text) return tc;
    for (char* p = text; *p; ++p) {
        // The count stops at 255 but the walk goes on, since later characters still need folding
        // and testing.
        if (tc.count < 255) ++tc.count;
        char c = *p;
        if (c >= 'A' && c <= 'Z') {
            if (literal) *p = static_cast<char>(c + 32);
            else tc.capital = true;
        }
        // Read again because literal mode may just have folded it.
        c = *p;
        if (!(c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9') || c == 'e' ||
              c == 'E'))
            tc.not_number = true;
    }
    // The character test above is only a coarse filter: "1-2" gets through it and is refused here.
    // Empty text also ends up as not a number.
    if (!tc.not_number && !text_is_number(text)) tc.not_number = true;
    return tc;
}

bool numeric_text_is_integer(const char* text) {
    size_t n = std::strlen(text);
    // Nine digits at most, so 999999999 still fits a 32-bit integer. Only length and decimal point
    // are checked; the text must already have passed the number test.
    return n < 10 && !std::strchr(text, number_chars().decimal);
}

double read_decimal(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* q = (*p == '+' || *p == '-') ? p + 1 : p;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // strtod would also accept "inf" and "nan", so a digit, or a point and a digit, is required
    // first.
    if (!(digit(q[0]) || (q[0] == '.' && digit(q[1])))) return 0.0;
    // "0x..." reads as the 0 before the x.
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0.0;
    return std::strtod(p, nullptr);
}

// Index 0 gives length 34 and index 221 gives 255, the most the byte holds; higher indexes stay at
// 255.
void make_element_reference(int index, const Value* object, Value* target) {
    if (!target) return;
    copy_value(target, object);
    // Element number n = index + 1 is named by length 33 + n.
    if (is_object(object)) target->set_len(static_cast<uint8_t>(34 + index > 255 ? 255 : 34 + index));
}

// ---- names and buffers -----------------------------------------------------------

int name_compare(const char* a, const char* b) {
    if (!a || !b) return (a == b) ? 0 : 1;
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // Bit 0x20 is ignored for every byte, not just letters, so "[" also matches "{".
        if (ca != cb && (ca & ~0x20u) != (cb & ~0x20u)) return 1;
        // A NUL and a space differ only in bit 0x20 and pass the test above; comparing the bytes
        // themselves here keeps "a" and "a " apart.
        if (!ca || !cb) return (ca == cb) ? 0 : 1;
    }
}

std::string ascii_lower(std::string s) {
    for (char& c : s) c = ascii_lower(c);
    return s;
}

// The explicit std::string selects the other overload; passing the pointer on would call this
// function again.
std::string ascii_lower(const char* s) { return ascii_lower(std::string(s ? s : "")); }

void bounded_copy(char* dest, const char* src, size_t size) {
    if (!dest || size == 0) return;
    if (!src) { dest[0] = 0; return; }
    size_t i = 0;
    // Stops one short of size to leave room for the NUL: size 4 turns "abcdef" into "abc".
    for (; i + 1 < size && src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
}

// ---- reference text form --------------------------------------------------------

// "(%08x%04x%04x%02x%02x)" of datum, file, element, length and type byte, written out by hand
// (records are full of them, and the flush writes them at every pass).
void reference_text(const Value* v, char out[kRefTextLen + 1]) {
    static const char digits[] = "0123456789abcdef";
    char* p = out;
    auto hex = [&p](uint32_t x, int n) {
        // Fills the field from its last digit backwards, which gives the leading zeros.
        for (int i = n - 1; i >= 0; --i) p[i] = digits[x & 15u], x >>= 4;
        p += n;
    };
    *p++ = '(';
    hex(v->datum(), 8);
    hex(v->file(), 4);
    hex(v->elem(), 4);
    hex(v->len(), 2);
    // The head and pinned bits belong to the block in memory and are left out of the text.
    hex(v->tf() & 0x3Fu, 2);
    *p++ = ')';
    *p = 0;
}

// The value of each byte as a hexadecimal digit, -1 for any other byte (stored references are
// read for every item of every record loaded).
static constexpr auto kHexDigits = [] {
    struct Table {
        int8_t v[256];
    } t{};
    for (int c = 0; c < 256; ++c) {
        t.v[c] = -1;
        if (c >= '0' && c <= '9') t.v[c] = static_cast<int8_t>(c - '0');
        if (c >= 'a' && c <= 'f') t.v[c] = static_cast<int8_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') t.v[c] = static_cast<int8_t>(c - 'A' + 10);
    }
    return t;
}();

// Moves p only on success. The NUL of a short text has no digit value, so reading stops there and
// never runs past the end.
static bool read_hex(const char*& p, int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        int d = kHexDigits.v[static_cast<uint8_t>(p[i])];
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    p += digits;
    *out = v;
    return true;
}

bool parse_reference_text(const char* text, Value* out) {
    if (!text || !out) return false;
    const char* p = text;
    if (*p == '(') ++p;
    uint32_t datum, file, elem, len, tf;
    // All five fields are read before out is touched, so malformed text leaves it unchanged.
    if (!read_hex(p, 8, &datum) || !read_hex(p, 4, &file) || !read_hex(p, 4, &elem) || !read_hex(p, 2, &len) ||
        !read_hex(p, 2, &tf))
        return false;
    out->clear();
    out->set_datum(datum);
    out->set_file(static_cast<uint16_t>(file));
    out->set_elem(static_cast<uint16_t>(elem));
    out->set_len(static_cast<uint8_t>(len));
    out->set_tf(static_cast<uint8_t>(tf & 0x3F));
    return true;
}

}  // namespace kelp
