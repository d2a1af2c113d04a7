// Building and checking string and structure records.
#include "object/record_format.h"

namespace kelp {

namespace {
// The value is cut to 16 bits, so callers must keep record lengths within 0xFFFF. memcpy is used
// because p need not be aligned.
void put16(uint8_t* p, size_t v) {
    uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(p, &x, 2);
}
bool string_type(uint8_t t) { return t == T_STRING || t == T_LSTRING; }
bool structure_type(uint8_t t) { return t == T_STRUCT || t == T_ARRAY; }
}  // namespace

void build_string_record(const Value* head, uint8_t* out) {
    size_t n = head->len();
    std::memset(out, 0, kStringRecordHead);
    out[0] = kKindString;
    out[1] = kRecordMark;
    put16(out + 2, n + kStringRecordHead);
    out[4] = static_cast<uint8_t>(head->tf() & 0x3F);
    out[5] = head->len();
    // The length byte counts the NUL, so only n - 1 characters are copied and the NUL is written
    // separately: length byte 9 means 8 characters and a record length of 17.
    std::memcpy(out + kStringRecordHead, head->block_text(), n - 1);
    out[kStringRecordHead + n - 1] = 0;
}

void build_structure_record(const Image* s, const char* items, size_t item_len, uint8_t* out) {
    std::memset(out, 0, kStructureRecordHead);
    out[0] = kKindStructure;
    out[1] = kRecordMark;
    put16(out + 2, structure_record_length(item_len));
    out[4] = static_cast<uint8_t>(s->head.tf() & 0x3F);
    out[5] = s->head.len();
    std::memcpy(out + 14, s->line_count_b, 4);
    // One copy takes several adjacent Image fields starting at count, so their order and packing
    // must match bytes 18 to 33 of the record.
    std::memcpy(out + 18, &s->count, kImageStoredFieldsSize);
    if (item_len) std::memcpy(out + kStructureRecordHead, items, item_len);
    out[kStructureRecordHead + item_len] = 0;
}

bool record_valid_for(const uint8_t* rec, const Value* v) {
    uint8_t vt = v->type();
    uint8_t rt = rec[4] & 0x0F;
    if (rec[1] == kRecordMark) {
        if (string_type(vt)) return rec[0] == kKindString && string_type(rt);
        // Kinds are compared, not exact types: a structure Value accepts an array's record and the
        // reverse.
        if (structure_type(vt)) return (rec[0] == kKindStructure && structure_type(rt)) || older_structure_form(rec);
        return false;
    }
    return structure_type(vt) && older_structure_form(rec);
}

int check_string_record(const uint8_t* rec, size_t have) {
    size_t n = rec[5];
    if (n < 9) return 405;
    if (record_length_field(rec) != n + kStringRecordHead || n + kStringRecordHead > have) return 405;
    const uint8_t* text = rec + kStringRecordHead;
    // The first NUL must be the last byte, or the text would be shorter than its length byte says.
    if (text[n - 1] != 0 || std::memchr(text, 0, n - 1)) return 405;
    return 0;
}

int check_structure_record(const uint8_t* rec, size_t have, StructureRecordView* view) {
    size_t length = record_length_field(rec);
    if (length < kStructureRecordHead + 1 || length > have) return 405;
    uint16_t count;
    std::memcpy(&count, rec + 18, 2);
    if (count > 256) return 406;
    size_t start = kStructureRecordHead;
    // With a count of 2 the raw elements take 44 bytes, so the item text starts at 78 and the
    // record needs at least 79 bytes.
    if (rec[0] != kKindStructure) {
        // The older form: the raw element array comes first.
        size_t raw = static_cast<size_t>(count) * sizeof(Element);
        if (start + raw + 1 > length) return 405;
        view->raw_elements = rec + start;
        start += raw;
    }
    const void* nul = std::memchr(rec + start, 0, length - start);
    if (!nul) return 405;
    // The view points into rec and is usable only while that buffer lives. raw_elements stays
    // untouched for the newer form, so callers should pass a fresh view.
    view->count = count;
    view->items = reinterpret_cast<const char*>(rec + start);
    view->item_len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (rec + start));
    return 0;
}

}  // namespace kelp
