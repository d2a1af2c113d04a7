// Loading stored records back into memory forms.
#include "object/loading.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/words.h"
#include "object/array.h"
#include "object/caches.h"
#include "object/item_text.h"
#include "base/memory.h"
#include "object/record_format.h"
#include "object/structure.h"
#include "object/value_access.h"
#include "store/node_cache.h"
#include "store/record_file.h"
#include "object/deletion.h"
#include "object/text_storage.h"

namespace kelp {

namespace {

// What reading an item gave.
enum class ItemRead { None, Text, Reference, Value, StringMade };

// Reads item i into t; for StringMade *made is the string block.
ItemRead read_item_into(int i, int mode, char* buffer, size_t size, Value* t, Image* s, Value** made = nullptr,
                        ItemCursor* cursor = nullptr);

bool g_reload = false;
bool g_sweep_guard = false;

bool string_type(uint8_t t) { return t == T_STRING || t == T_LSTRING; }

// A Value read back from a record, checked before it is used: a memory link is kept only in
// the swap file and only while it names a live block of its kind (a class file never holds
// one); an inline string must end within its bytes. False when the Value is damaged.
bool sound_read_value(Value* v, uint16_t holder_file) {
    if (v->memlink() && (holder_file != 1 || !validated_memory_link(v))) {
        v->clear();
        return true;
    }
    if (string_type(v->type()) && v->len() <= 8 && v->datum() != 0) {
        if (v->len() == 0 || v->b[v->len() - 1] != 0) return false;
    }
    return true;
}

// A record that cannot be used: v becomes null, and the references left naming nothing are
// swept away (not again while that sweep runs).
void refuse_record(const Value* v, int code) {
    if (code) {
        // A record that does not read as one: the file is damaged.
        raise_error(code);
        note_storage_failure();
    }
    const_cast<Value*>(v)->clear();
    if (!g_sweep_guard) {
        g_sweep_guard = true;
        Value none{};
        reference_sweep(&none, 0x01);
        g_sweep_guard = false;
    }
}

// The record key names, whole, in a record buffer: the record area, or a buffer of the
// record's own length when it is longer. None (data null) when no buffer could be had.
//
// The readers of the buffer look at the record's head and, within the length its head gives, at
// the rest: only those bytes are made zeros where the blocks read did not reach (a record whose
// chain is shorter than its length reads as zeros up to it), not the whole record area, most of
// which a record of a block or two never reaches.
RecordBuffer read_whole_record(const Value& key) {
    RecordBuffer buf = take_record_buffer(record_area_size());
    if (!buf.data) return buf;
    Value r = key;
    size_t got = read_record(&r, buf.data, buf.size);
    if (got < 4) got = std::min<size_t>(buf.size, 4);
    size_t length = record_length_field(buf.data);
    if (length > buf.size) {
        release_record_buffer(buf);
        buf = take_record_buffer(length);
        if (!buf.data) return buf;
        std::memset(buf.data, 0, buf.size);
        r = key;
        read_record(&r, buf.data, buf.size);
        return buf;
    }
    size_t looked_at = std::min(buf.size, std::max(length, kStructureRecordHead));
    if (got < looked_at) std::memset(buf.data + got, 0, looked_at - got);
    return buf;
}

Value* load_string(const Value* v, const Value& key, const uint8_t* rec, size_t have) {
    if (check_string_record(rec, have) != 0 || rec[5] != key.len()) {
        refuse_record(v, 405);
        return nullptr;
    }
    size_t n = rec[5];
    auto* b = static_cast<Value*>(far_alloc(10 + n, "kelp from file"));
    if (!b) return nullptr;
    copy_reference(b, &key);
    b->set_len(static_cast<uint8_t>(n));
    b->set_tf(static_cast<uint8_t>((key.tf() & 0x3F & ~F_MEMLINK) | F_HEAD));
    std::memcpy(b->block_text(), rec + kStringRecordHead, n);
    enter_record(b);
    return b;
}

Value* load_structure(const Value* v, const Value& key, const uint8_t* rec, size_t have) {
    StructureRecordView view;
    int code = check_structure_record(rec, have, &view);
    if (code == 0 && rec[5] != 32) code = 405;
    if (code) {
        refuse_record(v, code);
        return nullptr;
    }
    auto* fresh = static_cast<Image*>(far_alloc(kImageBaseSize + 1, "kelp from file"));
    if (!fresh) return nullptr;
    copy_reference(&fresh->head, &key);
    fresh->head.set_len(32);
    fresh->head.set_tf(static_cast<uint8_t>((key.tf() & 0x3F & ~F_MEMLINK) | F_HEAD));
    fresh->first_line = fresh;
    Image* e = enter_loaded_image(fresh);

    // The image is emptied and takes what the record holds; its changed mark stays.
    if (e->text && !e->text_inline()) far_free("KQT", e->text);
    e->text = nullptr;
    if (e->elements) far_free("KQW", e->elements);
    e->elements = nullptr;
    uint16_t changed = e->iflags & IF_CHANGED;
    std::memcpy(e->stored_fields(), rec + 18, kImageStoredFieldsSize);
    e->iflags = static_cast<uint16_t>((e->iflags & ~(IF_CHANGED | IF_PREPARED)) | changed);
    e->count = view.count;
    e->capacity = view.count;
    if (e->cursor > e->count) e->cursor = e->count;
    if (e->count) {
        e->elements = static_cast<Element*>(far_alloc(sizeof(Element) * e->count, "Array Words"));
        if (!e->elements) {
            e->count = e->capacity = e->cursor = 0;
            return &e->head;
        }
        if (view.raw_elements) std::memcpy(e->elements, view.raw_elements, sizeof(Element) * e->count);
    }
    if (view.item_len) {
        e->text = static_cast<char*>(far_alloc(view.item_len + 1, "Array Text"));
        if (e->text) {
            std::memcpy(e->text, view.items, view.item_len);
            e->text[view.item_len] = 0;
        }
    }
    e->indentation = leading_spaces(e->text);
    ItemCursor cursor(e->text, e->text ? std::strlen(e->text) : 0);
    for (int k = 0; k < e->count; ++k) read_element(k, 0, &e->elements[k], e, &cursor);
    if (e->head.file() == 1 && (e->iflags & IF_FRAME)) raise_error(20409);
    if (e->head.type() == T_STRUCT && e->count && !(e->iflags & IF_FRAME)) e->elements[0].value.clear();
    return &e->head;
}

}  // namespace

bool& reload_flag() { return g_reload; }

bool swap_record_references(const uint8_t* rec, size_t n, uint32_t record, std::vector<Value>* references,
                            uint16_t* elements, uint8_t* head_flags) {
    references->clear();
    if (!rec || n < kStructureRecordHead + 1) return false;
    if (rec[0] != kKindStructure || rec[1] != kRecordMark || rec[5] != 32) return false;
    uint8_t type = rec[4] & 0x0F;
    if (type != T_STRUCT && type != T_ARRAY) return false;
    StructureRecordView view;
    if (check_structure_record(rec, n, &view) != 0) return false;
    // The header as the writer makes it from the image loading makes: zeros, the line count
    // twice, the capacity equal to the count, the cursor within it, no changed, stale or frame
    // mark, the indentation of the item text.
    for (size_t k = 6; k < 14; ++k)
        if (rec[k] != 0) return false;
    if (std::memcmp(rec + 14, rec + 30, 4) != 0) return false;
    Image fields;
    std::memcpy(fields.stored_fields(), rec + 18, kImageStoredFieldsSize);
    if (fields.capacity != fields.count || fields.cursor > fields.count) return false;
    if (fields.iflags & (IF_CHANGED | IF_PREPARED | IF_FRAME)) return false;
    if (fields.indentation != leading_spaces(view.item_len ? view.items : nullptr)) return false;
    *elements = view.count;
    *head_flags = rec[4];
    // Each item as read_item_into reads it in the swap file and as encode writes the Value read
    // back: exactly two items for each element; a text (a short string, or a string stored in
    // this record); or the reference form, in its own digits, of a Value that is written back
    // in that form (no memory link, no string of another record, no Value the writer drops or
    // writes otherwise: null, the structure itself, a record of another file).
    const char* end = view.items + view.item_len;
    size_t items = 0;
    for (const char* item = view.items; view.item_len;) {
        const char* sep = static_cast<const char*>(std::memchr(item, kItemSeparator, static_cast<size_t>(end - item)));
        const char* stop = sep ? sep : end;
        size_t len = static_cast<size_t>(stop - item);
        bool first_value = items++ == 0;
        if (len > 0 && first_value && type == T_STRUCT) return false;   // loading clears it
        if (len > 0 && item[0] != '(' && len >= 255) return false;
        if (len > 0 && item[0] == '(') {
            Value r;
            if (!parse_reference_item(item, len, &r) || r.memlink() || !sound_read_value(&r, 1)) return false;
            char again[kRefTextLen + 1];
            reference_text(&r, again);
            if (is_null(&r) || std::memcmp(again, item, len) != 0) return false;
            if (r.type() == T_STORED) return false;
            if (r.is_string_type() && (r.is_reference() || !text_needs_reference_form(r.inline_text()))) return false;
            if (r.is_reference()) {
                if (r.file() != 1 || r.datum() == 0 || r.datum() == record) return false;
                Value read;
                copy_value(&read, &r);
                references->push_back(read);
            }
        }
        if (!sep) break;
        item = sep + 1;
    }
    return items == 2u * view.count;
}

bool stored_item_text(const Value* ref, std::string* items) {
    items->clear();
    if (!ref || ref->file() == 0 || ref->datum() == 0 || ref->memlink()) return false;
    Value key;
    copy_value(&key, ref);
    key.set_elem(0);
    key.set_len(32);
    RecordBuffer buf = read_whole_record(key);
    if (!buf.data) return false;
    StructureRecordView view;
    bool sound = record_valid_for(buf.data, &key) && check_structure_record(buf.data, buf.size, &view) == 0;
    if (sound) items->assign(view.items, view.item_len);
    release_record_buffer(buf);
    return sound;
}

Value* validated_memory_link(const Value* v) {
    if (!v || !v->memlink()) return nullptr;
    void* block = handle_block(v->datum());
    if (!block) return nullptr;
    auto* h = static_cast<Value*>(block);
    if (!(h->tf() & F_HEAD)) return nullptr;
    if (v->is_object_type())
        return h->is_object_type() && h->len() == 32 && block_size(block) >= kImageBaseSize ? h : nullptr;
    if (string_type(v->type()))
        return string_type(h->type()) && h->len() > 8 && block_size(block) >= 10u + h->len() ? h : nullptr;
    return nullptr;
}

Image* enter_loaded_image(Image* fresh) {
    if (!fresh) return nullptr;
    Value* found = find_record(&fresh->head);
    if (!found || !found->is_object_type() || !(found->tf() & F_HEAD)) {
        enter_record(&fresh->head);
        return fresh;
    }
    Image* kept = image_of(found);
    if (kept == fresh) return kept;
    array_links_resetting(kept);
    kept->next_line = fresh->next_line;
    kept->first_line = fresh->first_line == fresh ? kept : nullptr;
    std::memcpy(kept->line_count_b, fresh->line_count_b, sizeof kept->line_count_b);
    if (g_reload) {
        const char* t = fresh->text;
        size_t n = t ? std::strlen(t) : 0;
        size_t have = kept->text ? std::strlen(kept->text) : 0;
        if (kept->text && n > 0 && have >= n) {
            note_text_change();
            std::memcpy(kept->text, t, n + 1);
        } else {
            set_image_text(kept, t, "ARRTXT");
        }
        kept->indentation = leading_spaces(kept->text);
    }
    free_object(fresh);
    return kept;
}

Value* load_object(const Value* ref) {
    if (!ref || ref->file() == 0 || ref->datum() == 0) return nullptr;
    if (ref->type() == T_TEXT) return load_text_line(ref);
    bool is_string = string_type(ref->type());
    bool is_structure = ref->type() == T_STRUCT || ref->type() == T_ARRAY;
    if (!(is_string && ref->len() > 8) && !(is_structure && ref->len() == 32)) return nullptr;
    Value key;
    copy_value(&key, ref);

    RecordBuffer buf = read_whole_record(key);
    if (!buf.data) return nullptr;
    const uint8_t* rec = buf.data;
    Value* result = nullptr;
    if (!record_valid_for(rec, &key)) {
        // A freed or missing record reads as nothing (the record file reports it itself).
        bool nothing_read = rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0;
        bool report = record_mem_status() && rec[1] != kFreedRecordMark && !nothing_read;
        refuse_record(ref, report ? 405 : 0);
    } else if (is_string) {
        result = load_string(ref, key, rec, buf.size);
    } else {
        result = load_structure(ref, key, rec, buf.size);
    }
    release_record_buffer(buf);
    return result;
}

void read_element(int k, int mode, Element* el, Image* s, ItemCursor* cursor) {
    if (el->flags & WF_SELF) copy_value(&el->value, &s->head);
    uint16_t file = s->head.file();
    if (s->text) {
        // Only the elements are wanted: what a reference names is loaded when it is used.
        read_item_into(2 * k, mode, nullptr, 0, &el->value, s, nullptr, cursor);
        read_item_into(2 * k + 1, mode, nullptr, 0, &el->label, s, nullptr, cursor);
    }
    if (file == 1) return;
    for (Value* v : {&el->value, &el->label}) {
        if (!s->text && !sound_read_value(v, file)) v->clear();   // raw elements of the older form
        if (is_null(v) || v->tf() == 0 || v->len() == 0) {
            v->clear();
            continue;
        }
        if (!s->text && v->is_reference() && !v->memlink()) v->set_file(file);
        if (v->type() == T_STRUCT) {
            Value ref = *v;
            uint16_t version = file_version(&ref);
            if (version != 0 && version < 21) {
                uint8_t head[18] = {};
                ref = *v;
                ref.set_elem(0);
                read_record(&ref, head, sizeof head);
                if (head[6] & 0x01) v->set_tf(T_TEXT);
            }
        }
    }
}

Value* read_item(int i, int mode, char* buffer, size_t size, Value* t, Image* s) {
    if (!t) return nullptr;
    Value* made = nullptr;
    switch (read_item_into(i, mode, buffer, size, t, s, &made)) {
    case ItemRead::Text: return true_value();
    case ItemRead::Reference: return memory_value(t);
    case ItemRead::Value: return t;
    case ItemRead::StringMade: return made;
    default: return nullptr;
    }
}

namespace {

ItemRead read_item_into(int i, int mode, char* buffer, size_t size, Value* t, Image* s, Value** made,
                        ItemCursor* cursor) {
    if (!s) {
        Value key;
        copy_value(&key, t);
        key.set_tf(T_STRUCT);
        key.set_len(32);
        key.set_elem(0);
        Value* h = find_record(&key);
        if (!h) h = load_object(&key);
        if (!h || !h->is_object_type() || !(h->tf() & F_HEAD)) return ItemRead::None;
        s = image_of(h);
    }
    if (!s->text) return ItemRead::None;
    if (s->elements && t >= &s->elements[0].value && t < &s->elements[s->count].value) s->iflags |= IF_CHANGED;
    const char* start;
    size_t n;
    bool found = cursor && cursor->items() == s->text ? cursor->find(i, &start, &n)
                                                       : find_item(s->text, std::strlen(s->text), i, &start, &n);
    if (!found || n == 0) {
        t->clear();
        return ItemRead::None;
    }
    uint16_t file = s->head.file();
    if (start[0] == '(') {
        Value r;
        if (!parse_reference_item(start, n, &r) || !sound_read_value(&r, file)) {
            raise_error(405);
            note_storage_failure();
            t->clear();
            return ItemRead::None;
        }
        // Stored references are relative to their own file; numbers, dates and short strings
        // keep their bytes.
        if (file >= 2 && r.is_reference() && !r.memlink() && (string_type(r.type()) || r.is_object_type()))
            r.set_file(file);
        copy_value(t, &r);
        return ItemRead::Reference;
    }
    if (buffer && size >= n + 1) {
        std::memcpy(buffer, start, n);
        buffer[n] = 0;
        return ItemRead::Text;
    }
    if (n >= 255) {
        // No string Value is that long: the item text is damaged.
        raise_error(405);
        note_storage_failure();
        t->clear();
        return ItemRead::None;
    }
    if (n + 1 <= 8) {
        char text[8];
        std::memcpy(text, start, n);
        text[n] = 0;
        stoklong_plain(text, t);
        return ItemRead::Value;
    }
    if (mode == 1) {
        std::string text(start, n);
        Value* str = stok(text.c_str());
        copy_value(t, str);
        if (made) *made = str;
        return ItemRead::StringMade;
    }
    t->clear();
    t->set_datum(s->head.datum());
    t->set_file(file);
    t->set_elem(static_cast<uint16_t>(i));
    t->set_len(static_cast<uint8_t>(n + 1));
    t->set_tf(T_STORED);
    return ItemRead::Value;
}

}  // namespace

Value* materialise_stored_string(const Value* v) {
    if (!v) return nullptr;
    Value t;
    copy_value(&t, v);
    Value* r = read_item(v->elem(), 1, nullptr, 0, &t, nullptr);
    if (!r) return nullptr;
    return r == &t ? memory_value(&t) : r;
}

bool stored_string_text(const Value* v, char* buf, size_t size) {
    if (!v) return false;
    Value t;
    copy_value(&t, v);
    return read_item(v->elem(), 0, buf, size, &t, nullptr) == true_value();
}

}  // namespace kelp
