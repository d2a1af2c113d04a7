/*
 * Turns key Values into the byte form that index entries are compared in, and back.
 * stored_key_value builds that form from a copy and may ask the object model for a record in the
 * index's file; turn_back_key_value and restore_stored_key_value switch a field in place between
 * the two forms. Integers are byte-reversed and references lose or regain their file number, so
 * each direction must treat the same types.
 */
#include "store/index_key.h"
#include "store/object_model_link.h"

#include <utility>

namespace kelp {

namespace {


bool is_string_code(uint8_t t) { return t == T_STRING || t == T_LSTRING; }

// Swapping is its own inverse, so one routine serves both directions. Little-endian 258 (02 01 00
// 00) becomes 00 00 01 02 and sorts after 3 in a byte compare.
void reverse4(Value* v) {
    std::swap(v->b[0], v->b[3]);
    std::swap(v->b[1], v->b[2]);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace


bool key_value_is_reference(const Value* v) {
    if (is_null(v)) return false;
    uint8_t t = v->type();
    if (t == T_STRUCT || t == T_ARRAY || t == T_TEXT || t == T_STORED) return true;
    return is_string_code(t) && v->len() > 8;
}

bool key_reference_storable(const Value* v, uint16_t file) {
    return v->datum() != 0 && !v->memlink() && v->file() == file && v->type() != T_STORED;
}

bool stored_key_value(const Value* v, uint8_t kind, uint16_t file, Value* out) {
    out->clear();
    if (!v || is_null(v)) return true;
    Value s;
    copy_value(&s, v);
    bool keep_case = kind == kKindCaseKept;
    if (key_value_is_reference(&s)) {
        // A long string with capitals is stored lower-cased, which makes it a record of its own.
        bool needs_lowering = !keep_case && s.type() == T_STRING;
        if (!key_reference_storable(&s, file) || needs_lowering) {
            Value placed = s;
            const ObjectModelLink& objects = object_model_link();
            if (!objects.place_key_object || !objects.place_key_object(&placed, file, !keep_case) ||
                !key_reference_storable(&placed, file))
                return false;
            s = placed;
        }
        // Bytes left over here would make two keys for the same record compare as different.
        s.set_file(0);
        s.set_elem(0);
    } else if (is_string_code(s.type()) && s.len() >= 1 && s.len() <= 8) {
        // The length counts the ending zero: for "Ab" it is 3, so two characters are lowered and
        // the other six bytes zeroed, which keeps leftovers out of the comparison.
        size_t chars = s.len() - 1u;
        for (size_t i = 0; i < 8; ++i) {
            if (i >= chars) s.b[i] = 0;
            else if (!keep_case) s.b[i] = static_cast<uint8_t>(lower(static_cast<char>(s.b[i])));
        }
        s.set_tf(static_cast<uint8_t>((s.tf() & 0xF0) | T_LSTRING));
    } else if (s.type() == T_INT) {
        reverse4(&s);
    }
    s.set_tf(s.tf() & 0x1F);
    *out = s;
    return true;
}

void turn_back_key_value(Value* field, uint16_t file) {
    if (field->type() == T_INT) reverse4(field);
    else if (key_value_is_reference(field)) field->set_file(file);
}

void restore_stored_key_value(Value* field) {
    if (field->type() == T_INT) {
        reverse4(field);
    } else if (key_value_is_reference(field)) {
        field->set_file(0);
        field->set_elem(0);
    }
}

void store_key_text(uint8_t* dest, const char* text) {
    std::memset(dest, 0, kKeyTextMax + 1);
    if (!text) return;
    for (size_t i = 0; i < kKeyTextMax && text[i]; ++i) dest[i] = static_cast<uint8_t>(lower(text[i]));
}

size_t key_part_length(const Value* stored) {
    if (is_string_code(stored->type()) && stored->len() >= 1 && stored->len() <= 8) return stored->len() - 1u;
    return 10;
}

}  // namespace kelp
