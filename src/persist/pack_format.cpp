/*
 * Turns values, index fields and header numbers into the text of a pack file and back. When
 * packing, an item or a stored index field becomes a PackValue, which format_pack_value or
 * format_pack_label writes; when reading, the parse functions rebuild the PackValue, and
 * field_of_pack_value or key_text_of_pack_value turns it into index entry bytes again. The aim
 * throughout is an exact round trip: a value that a readable form would not give back byte for
 * byte is written as Exact or in hexadecimal. The parsers accept a line only as a whole, and their
 * output counts only when they return true.
 */
#include "persist/pack_format.h"

#include <cstdio>
#include <cstring>

#include "object/item_text.h"

namespace kelp {

namespace {

const char kHex[] = "0123456789abcdef";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Strips blanks and tabs outside a value only: in a quoted text the quotes are the outermost
// characters, so blanks inside them survive. A string of blanks alone becomes empty, which reads
// as null.
std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex_text(const std::string& bytes) {
    std::string out = "x\"";
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15; a negative char would
    // index outside kHex.
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out + "\"";
}

// x"..." back to its bytes.
bool parse_hex_text(const std::string& s, std::string* out) {
    // At least three characters are needed because in x" alone the opening quote would also pass
    // as the closing one. The shortest valid form, x"", gives an empty string.
    if (s.size() < 3 || s[0] != 'x' || s[1] != '"' || s.back() != '"') return false;
    size_t n = s.size() - 3;
    if (n % 2) return false;
    out->clear();
    for (size_t i = 0; i < n; i += 2) {
        int hi = hex_digit(s[2 + i]), lo = hex_digit(s[3 + i]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// A text that a line cannot carry as it is.
bool needs_hex(const std::string& t) { return t.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// An unsigned decimal of at most `max`, the whole of [p, end).
bool parse_unsigned(const char* p, const char* end, uint64_t max, uint64_t* out) {
    // Ten digits hold every 32-bit number and keep v far from overflowing 64 bits, so the maximum
    // can be tested once at the end. Signs, blanks and an empty range are refused.
    if (p == end || end - p > 10) return false;
    uint64_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

// `count` comma-separated unsigned numbers, each within its maximum, making up all of s.
bool parse_list(const std::string& s, size_t count, const uint64_t* max, uint64_t* out) {
    const char* p = s.c_str();
    const char* end = p + s.size();
    for (size_t i = 0; i < count; ++i) {
        // Every number but the last must be followed by a comma, and the last takes all that
        // remains. With a count of 2, "5" fails for want of a comma, and "1,2,3" fails because
        // "2,3" is not a number.
        const char* stop = i + 1 < count ? static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p))) : end;
        if (!stop || !parse_unsigned(p, stop, max[i], &out[i])) return false;
        p = stop + (i + 1 < count ? 1 : 0);
    }
    return p == end;
}

// The numbers of a line "TAG"n,n,..."" (nothing after the closing quote).
bool parse_tagged_list(const std::string& line, const char* tag, size_t count, const uint64_t* max, uint64_t* out) {
    size_t t = std::strlen(tag);
    if (line.size() < t + 2 || line.compare(0, t, tag) != 0 || line[t] != '"' || line.back() != '"') return false;
    return parse_list(line.substr(t + 1, line.size() - t - 2), count, max, out);
}

bool parse_integer(const std::string& s, PackValue* out) {
    bool negative = !s.empty() && s[0] == '-';
    uint64_t v;
    // The limits are those of a signed 32-bit number: 2147483647 going up and 2147483648 after a
    // minus sign. A lone "-" fails because no digits follow it.
    if (!parse_unsigned(s.c_str() + (negative ? 1 : 0), s.c_str() + s.size(), negative ? 0x80000000ull : 0x7FFFFFFFull, &v))
        return false;
    // Built whole rather than by itok, which makes 0 the null Value.
    out->kind = PackValue::Kind::Integer;
    out->v.clear();
    // The sign is applied in 64 bits, where 2147483648 can be negated without overflow. -12 is
    // stored as 0xFFFFFFF4.
    out->v.set_datum(static_cast<uint32_t>(static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v))));
    out->v.set_len(4);
    out->v.set_tf(T_INT);
    return true;
}

// "(" + 20 hexadecimal digits + ")" or "(record,element,type,length)".
bool parse_parenthesised(const std::string& s, PackValue* out) {
    if (s.size() < 2 || s[0] != '(' || s.back() != ')') return false;
    // A comma decides between the two forms: the exact form is one run of hexadecimal digits and
    // has none, while a record always has three.
    if (s.find(',') == std::string::npos) {
        if (s.size() != static_cast<size_t>(kRefTextLen)) return false;
        for (size_t i = 1; i + 1 < s.size(); ++i)
            if (hex_digit(s[i]) < 0) return false;
        out->kind = PackValue::Kind::Exact;
        return parse_reference_text(s.c_str(), &out->v);
    }
    static const uint64_t kMax[4] = {0xFFFFFFFFull, 0xFFFF, 0xFF, 0xFF};
    uint64_t n[4];
    // Record number 0 is refused, as it names no record. For (123,0,10,32) the list parsed is
    // 123,0,10,32, giving record 123, element 0, type byte 10 and length byte 32.
    if (!parse_list(s.substr(1, s.size() - 2), 4, kMax, n) || n[0] == 0) return false;
    *out = PackValue::record(static_cast<uint32_t>(n[0]), static_cast<uint16_t>(n[1]), static_cast<uint8_t>(n[2]),
                             static_cast<uint8_t>(n[3]));
    return true;
}

// An integer Value as itok makes it: the number, length 4, type 12, nothing else.
bool plain_integer(const Value& v) {
    // A decimal number carries only the four bytes of the integer. If the element, file, length or
    // type byte holds anything else, the value has to be written as Exact or those bytes would be
    // lost.
    return v.tf() == T_INT && v.len() == 4 && v.elem() == 0 && v.file() == 0;
}

std::string format_number(const Value& v) { return std::to_string(v.as_int()); }

std::string format_exact(const Value& v) {
    char ref[kRefTextLen + 1];
    reference_text(&v, ref);
    return ref;
}

std::string format_record(const Value& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%lu,%u,%u,%u)", static_cast<unsigned long>(v.datum()), v.elem(), v.tf(), v.len());
    return buf;
}

// A label text that reads back as itself when written plain.
bool plain_label(const std::string& t) {
    // A colon is ruled out because split_element_line cuts at the first one, and outer blanks
    // because the reader trims them. An empty label would read back as null.
    if (t.empty() || t != trimmed(t) || needs_hex(t) || t.find(':') != std::string::npos) return false;
    char c = t[0];
    // These first characters select another form in parse_pack_label. The text 12, for instance,
    // would come back as an integer, so it is written as x"3132".
    if (c == '"' || c == '(' || c == '-' || (c >= '0' && c <= '9')) return false;
    return !starts_with(t, "x\"");
}

}  // namespace

// The file number stays zero, since a pack file names records by number only.
PackValue PackValue::record(uint32_t rec, uint16_t elem, uint8_t tf, uint8_t len) {
    PackValue p;
    p.kind = Kind::Record;
    p.v.set_datum(rec);
    p.v.set_elem(elem);
    p.v.set_tf(tf);
    p.v.set_len(len);
    return p;
}

std::string format_pack_value(const PackValue& p) {
    switch (p.kind) {
    case PackValue::Kind::Null: return std::string();
    // A double quote inside the text needs no escape, because the reader takes everything up to
    // the last quote of the line.
    case PackValue::Kind::Text: return needs_hex(p.text) ? hex_text(p.text) : "\"" + p.text + "\"";
    case PackValue::Kind::Integer: return format_number(p.v);
    case PackValue::Kind::Exact: return format_exact(p.v);
    case PackValue::Kind::Record: return format_record(p.v);
    }
    return std::string();
}

std::string format_pack_label(const PackValue& p) {
    // A text that is not plain goes to hexadecimal and not into quotes, as parse_pack_label
    // refuses a label that begins with a quote. An empty text becomes x"" and so stays distinct
    // from null.
    if (p.kind == PackValue::Kind::Text) return plain_label(p.text) ? p.text : hex_text(p.text);
    return format_pack_value(p);
}

bool parse_pack_value(const std::string& raw, PackValue* out) {
    *out = PackValue{};
    std::string s = trimmed(raw);
    // Nothing at all is null, whereas "" is an empty text; the two must not be merged.
    if (s.empty()) return true;
    if (s[0] == '"') {
        if (s.size() < 2 || s.back() != '"') return false;
        out->kind = PackValue::Kind::Text;
        out->text = s.substr(1, s.size() - 2);
        return true;
    }
    if (starts_with(s, "x\"")) {
        out->kind = PackValue::Kind::Text;
        return parse_hex_text(s, &out->text);
    }
    if (s[0] == '(') return parse_parenthesised(s, out);
    // Whatever begins in no other way must be an integer, so an unquoted word in a value position
    // is an error.
    return parse_integer(s, out);
}

bool parse_pack_label(const std::string& raw, PackValue* out) {
    *out = PackValue{};
    std::string s = trimmed(raw);
    if (s.empty()) return true;
    if (s[0] == '"') return false;
    if (starts_with(s, "x\"")) {
        out->kind = PackValue::Kind::Text;
        return parse_hex_text(s, &out->text);
    }
    if (s[0] == '(') return parse_parenthesised(s, out);
    // A label that begins like a number must be one to its end: 12abc is refused, not taken as
    // text. plain_label never writes such a label plain, so nothing written here is lost.
    if (s[0] == '-' || (s[0] >= '0' && s[0] <= '9')) return parse_integer(s, out);
    out->kind = PackValue::Kind::Text;
    out->text = s;
    return true;
}

bool pack_value_of_item(const char* item, size_t n, PackValue* out) {
    *out = PackValue{};
    if (n == 0) return true;
    if (item[0] != '(') {
        // No string is that long: the item text is damaged.
        if (n >= 255) return false;
        out->kind = PackValue::Kind::Text;
        out->text.assign(item, n);
        return true;
    }
    Value r;
    if (!parse_reference_item(item, n, &r)) return false;
    // A record of another file than the swap file never holds a memory link: it reads as null.
    if (r.memlink()) return true;
    bool string = r.type() == T_STRING || r.type() == T_LSTRING;
    // A string of up to 8 bytes lies in the Value itself, and its length counts the closing NUL:
    // with length 3, byte 2 must be zero. Length 0 is tested first, which keeps the index from
    // going below zero.
    if (string && r.len() <= 8 && r.datum() != 0 && (r.len() == 0 || r.b[r.len() - 1] != 0)) return false;
    // Only references to strings and object types become Record, whose number can be replaced on
    // rebuilding. Every other value keeps its bytes as Integer or Exact.
    if (r.is_reference() && (string || r.is_object_type())) {
        *out = PackValue::record(r.datum(), r.elem(), r.tf(), r.len());
    } else if (plain_integer(r)) {
        out->kind = PackValue::Kind::Integer;
        out->v = r;
    } else {
        out->kind = PackValue::Kind::Exact;
        out->v = r;
    }
    return true;
}

PackValue pack_value_of_field(const Value& f) {
    PackValue p;
    static const Value kZero{};
    // Ten zero bytes are the null field and must be recognised before the tests on type and
    // length.
    if (std::memcmp(f.b, kZero.b, sizeof f.b) == 0) return p;
    if (key_value_is_reference(&f)) return PackValue::record(f.datum(), f.elem(), f.tf(), f.len());
    // The length includes the NUL, so at most 7 characters fit in the field.
    if (f.tf() == T_LSTRING && f.len() >= 1 && f.len() <= 8) {
        size_t chars = f.len() - 1u;
        bool canonical = true;
        for (size_t i = 0; i < 8; ++i)
            if ((i < chars) != (f.b[i] != 0)) canonical = false;
        if (canonical) {
            p.kind = PackValue::Kind::Text;
            p.text.assign(reinterpret_cast<const char*>(f.b), chars);
            return p;
        }
    }
    if (f.type() == T_INT) {
        Value v = f;
        // The two swaps reverse the four bytes of the number, so 1 2 3 4 becomes 4 3 2 1, because
        // the index stores integers in the opposite order. field_of_pack_value does the same swaps
        // to undo it.
        std::swap(v.b[0], v.b[3]);
        std::swap(v.b[1], v.b[2]);
        if (plain_integer(v)) {
            p.kind = PackValue::Kind::Integer;
            p.v = v;
            return p;
        }
    }
    p.kind = PackValue::Kind::Exact;
    p.v = f;
    return p;
}

bool field_of_pack_value(const PackValue& p, Value* field) {
    field->clear();
    switch (p.kind) {
    case PackValue::Kind::Null: return true;
    case PackValue::Kind::Text:
        // Seven characters and a NUL fill the 8 bytes. Longer texts are refused rather than cut,
        // and so is a NUL inside, which would make the stored field end early.
        if (p.text.size() > 7 || p.text.find('\0') != std::string::npos) return false;
        std::memcpy(field->b, p.text.data(), p.text.size());
        // "hash" gets length 5, the form that pack_value_of_field accepts as text; the clear at
        // the top has already zeroed the bytes after it.
        field->set_len(static_cast<uint8_t>(p.text.size() + 1));
        field->set_tf(T_LSTRING);
        return true;
    case PackValue::Kind::Integer:
        *field = p.v;
        std::swap(field->b[0], field->b[3]);
        std::swap(field->b[1], field->b[2]);
        return true;
    case PackValue::Kind::Exact:
        *field = p.v;
        return true;
    case PackValue::Kind::Record:
        field->set_datum(p.v.datum());
        field->set_elem(p.v.elem());
        field->set_len(p.v.len());
        field->set_tf(p.v.tf());
        // The field must still pass the test by which pack_value_of_field knows a record,
        // otherwise it would read back as another kind.
        return key_value_is_reference(field);
    }
    return false;
}

PackValue pack_value_of_key_text(const IndexEntry& e) {
    PackValue p;
    p.kind = PackValue::Kind::Text;
    const char* t = reinterpret_cast<const char*>(e.b + EO_TEXT);
    std::string text(t, strnlen(t, kKeyTextMax + 1));
    uint8_t canonical[kKeyTextMax + 1];
    // The text is stored again and compared with the entry's bytes. Only when both agree, and the
    // last byte is zero, can the text alone restore the entry.
    store_key_text(canonical, text.c_str());
    if (text.size() <= kKeyTextMax && std::memcmp(canonical, e.b + EO_TEXT, sizeof canonical) == 0 &&
        e.b[EO_TEXT + kKeyTextMax + 1] == 0) {
        p.text = text;
    } else {
        // Bytes no key text of this system holds: kept as they stand (all 21 of them).
        p.text.assign(reinterpret_cast<const char*>(e.b + EO_TEXT), kKeyTextMax + 2);
    }
    return p;
}

bool key_text_of_pack_value(const PackValue& p, IndexEntry* e) {
    if (p.kind == PackValue::Kind::Null) {
        std::memset(e->b + EO_TEXT, 0, kKeyTextMax + 2);
        return true;
    }
    if (p.kind != PackValue::Kind::Text) return false;
    // This length marks the raw form and cannot be confused with a key text, which has at most
    // kKeyTextMax characters. A text of kKeyTextMax + 1 is neither and is refused below.
    if (p.text.size() == kKeyTextMax + 2) {
        std::memcpy(e->b + EO_TEXT, p.text.data(), kKeyTextMax + 2);
        return true;
    }
    if (p.text.size() > kKeyTextMax || p.text.find('\0') != std::string::npos) return false;
    store_key_text(e->b + EO_TEXT, p.text.c_str());
    e->b[EO_TEXT + kKeyTextMax + 1] = 0;
    return true;
}

std::string format_data_line(const PackDataLine& d) {
    char buf[160];
    // The order of the numbers must match the order in which parse_data_line reads them and the
    // maxima in its kMax.
    std::snprintf(buf, sizeof buf, "%s\"%lu,%u,%u,%u,%u,%u,%u,%lu,%lu,%u\"", kPackDataTag,
                  static_cast<unsigned long>(d.record), d.b1, d.length, d.b4, d.b5, d.b6, d.w8,
                  static_cast<unsigned long>(d.l10), static_cast<unsigned long>(d.l14), d.referred ? 1u : 0u);
    return buf;
}

std::string format_struct_line(const PackStructLine& s) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "%s\"%u,%u,%u,%u,%u,%u,%lu\"", kPackStructTag, s.count, s.cursor, s.capacity,
                  s.flags, s.line, s.indentation, static_cast<unsigned long>(s.line_count));
    return buf;
}

std::string format_index_line(uint8_t kind, uint8_t probability) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s\"%u,%u\"", kPackIndexTag, kind, probability);
    return buf;
}

std::string format_entries_line(uint32_t n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s\"%lu\"", kPackEntriesTag, static_cast<unsigned long>(n));
    return buf;
}

std::string format_trailer(uint32_t referred, uint32_t records) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "Count:%lu/%lu", static_cast<unsigned long>(referred),
                          static_cast<unsigned long>(records));
    // "Count:" takes 6 of the 20 characters, leaving 14 for both counts and the slash. Longer
    // counts give an empty string, which the caller must treat as a failure.
    if (n < 0 || static_cast<size_t>(n) > kPackCountWidth) return std::string();
    std::string t(buf);
    // Counts 3 and 12 give Count:3/12, 10 characters, then 10 blanks and the end byte: 21 bytes in
    // all.
    t.resize(kPackCountWidth, ' ');
    t += static_cast<char>(kPackEnd);
    return t;
}

bool parse_data_line(const std::string& line, PackDataLine* out) {
    // Each maximum is that of the field it fills, so the narrowing casts below lose nothing. The
    // last number is a flag and may only be 0 or 1.
    static const uint64_t kMax[10] = {0xFFFFFFFFull, 0xFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFFFF, 0xFFFFFFFFull, 0xFFFFFFFFull, 1};
    uint64_t n[10];
    if (!parse_tagged_list(line, kPackDataTag, 10, kMax, n)) return false;
    out->record = static_cast<uint32_t>(n[0]);
    out->b1 = static_cast<uint8_t>(n[1]);
    out->length = static_cast<uint16_t>(n[2]);
    out->b4 = static_cast<uint8_t>(n[3]);
    out->b5 = static_cast<uint8_t>(n[4]);
    out->b6 = static_cast<uint8_t>(n[5]);
    out->w8 = static_cast<uint16_t>(n[6]);
    out->l10 = static_cast<uint32_t>(n[7]);
    out->l14 = static_cast<uint32_t>(n[8]);
    out->referred = n[9] != 0;
    return true;
}

bool parse_struct_line(const std::string& line, PackStructLine* out) {
    // The first six numbers are 16-bit fields and the line count is 32-bit; a larger number makes
    // the whole line fail instead of being cut.
    static const uint64_t kMax[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFFull};
    uint64_t n[7];
    if (!parse_tagged_list(line, kPackStructTag, 7, kMax, n)) return false;
    out->count = static_cast<uint16_t>(n[0]);
    out->cursor = static_cast<uint16_t>(n[1]);
    out->capacity = static_cast<uint16_t>(n[2]);
    out->flags = static_cast<uint16_t>(n[3]);
    out->line = static_cast<uint16_t>(n[4]);
    out->indentation = static_cast<uint16_t>(n[5]);
    out->line_count = static_cast<uint32_t>(n[6]);
    return true;
}

bool parse_index_line(const std::string& line, uint8_t* kind, uint8_t* probability) {
    static const uint64_t kMax[2] = {0xFF, 0xFF};
    uint64_t n[2];
    if (!parse_tagged_list(line, kPackIndexTag, 2, kMax, n)) return false;
    *kind = static_cast<uint8_t>(n[0]);
    *probability = static_cast<uint8_t>(n[1]);
    return true;
}

bool parse_entries_line(const std::string& line, uint32_t* n) {
    static const uint64_t kMax[1] = {0xFFFFFFFFull};
    uint64_t v[1];
    if (!parse_tagged_list(line, kPackEntriesTag, 1, kMax, v)) return false;
    *n = static_cast<uint32_t>(v[0]);
    return true;
}

bool parse_trailer(const char* first20, uint32_t* referred, uint32_t* records) {
    // Takes exactly 20 bytes without looking for a NUL, so the caller must supply that many.
    std::string t(first20, kPackCountWidth);
    if (t.compare(0, 6, "Count:") != 0) return false;
    size_t end = t.find(' ');
    std::string counts = t.substr(6, end == std::string::npos ? std::string::npos : end - 6);
    // After the first blank only blanks may follow. Counts that fill all 20 characters leave no
    // blank, and then the rest of the text is taken.
    if (end != std::string::npos && t.find_first_not_of(' ', end) != std::string::npos) return false;
    size_t slash = counts.find('/');
    uint64_t a, b;
    // The referred count cannot exceed the record count, so 12/3 is refused while 3/12 gives 3 and
    // 12.
    if (slash == std::string::npos || !parse_unsigned(counts.c_str(), counts.c_str() + slash, 0xFFFFFFFFull, &a) ||
        !parse_unsigned(counts.c_str() + slash + 1, counts.c_str() + counts.size(), 0xFFFFFFFFull, &b) || a > b)
        return false;
    *referred = static_cast<uint32_t>(a);
    *records = static_cast<uint32_t>(b);
    return true;
}

std::string format_element_line(const std::string& label, const std::string& value) {
    // The label must already be in its written form, which never holds a colon; a raw one could
    // move the point where the line is split.
    return "  " + label + ":" + value;
}

bool split_element_line(const std::string& line, std::string* label, std::string* value) {
    // The first colon is the divider, so a value may hold colons of its own: a:"x:y" splits into a
    // and "x:y". Leading blanks stay on the label until parse_pack_label trims them.
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    *label = line.substr(0, colon);
    *value = line.substr(colon + 1);
    return true;
}

}  // namespace kelp
