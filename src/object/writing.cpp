// Writing structures and long strings into record files; copying objects between files.
#include "object/writing.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/words.h"
#include "object/array_storage.h"
#include "object/caches.h"
#include "object/item_text.h"
#include "object/loading.h"
#include "base/memory.h"
#include "object/record_format.h"
#include "object/record_notes.h"
#include "object/structure.h"
#include "object/value_access.h"
#include "store/btree.h"
#include "store/node_cache.h"
#include "store/record_file.h"
#include "object/class_indexes.h"
#include "object/text.h"
#include "object/text_storage.h"
#include "object/frames.h"

namespace kelp {

namespace {

WriterState g_state;

// ---- memory-only numbers ---------------------------------------------------------------
// Numbers count from 1 to 65,535. Once the counter has come round, a number is given only when
// no memory-only entry of the record cache holds it, so two live objects never share one.
uint32_t g_memory_only_last = 0;
bool g_memory_only_wrapped = false;

uint32_t next_memory_only_number() {
    if (!g_memory_only_wrapped) {
        if (g_memory_only_last < 0xFFFF) return ++g_memory_only_last;
        g_memory_only_wrapped = true;
    }
    std::vector<bool> used(0x10000, false);
    const Cache& c = record_cache();
    for (uint32_t i = 0; c.slots && i < c.slot_count; ++i) {
        const Value* e = c.slots[i];
        if (e && !e->memlink() && e->file() == 0 && e->len() > 8 && e->datum() <= 0xFFFF) used[e->datum()] = true;
    }
    for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
        g_memory_only_last = g_memory_only_last % 0xFFFF + 1;
        if (!used[g_memory_only_last]) return g_memory_only_last;
    }
    return 0;
}


// The memory form a Value names without loading anything: the block of a memory link, or
// the record cache's entry for a record reference. Element references name their object.
Value* in_memory(const Value* v) {
    Value key;
    copy_value(&key, v);
    if (key.is_object_type() && key.len() > 32) key.set_len(32);
    if (key.memlink()) return validated_memory_link(&key);
    return find_record(&key);
}

// A never-written structure gets its record number from a placeholder record (ten zero bytes),
// so that what its elements name can refer back to it while it is written.
bool give_record_number(Image* s, uint16_t f) {
    Value ref{};
    ref.set_file(f);
    static const uint8_t kZeros[kPlaceholderLength] = {};
    write_record(&ref, kZeros, sizeof kZeros, 0);
    if (ref.datum() == 0) return false;
    Value& h = s->head;
    h.set_datum(ref.datum());
    h.set_elem(0);
    h.set_file(f);
    uint8_t tf = static_cast<uint8_t>(h.tf() & ~F_MEMLINK);
    if (f == 1) tf |= F_TEMP;
    h.set_tf(tf);
    enter_record(&h);
    // A running frame stays in memory (the flush keeps it) until its return frees it: links to
    // it never outlive its image.
    if (!(s->iflags & IF_FRAME)) g_state.written_from_links.push_back(&h);
    return true;
}

// ---- copy sessions ---------------------------------------------------------------------
// While one copy into a file runs, every object copied is remembered, so that objects that
// name each other (or themselves) are copied once and the copies name each other.
struct CopiedObject {
    uint8_t original[8];   // record reference of the original
    uint16_t file;         // file copied into
    Value copy;
};
std::vector<CopiedObject> g_copied;
int g_copy_depth = 0;

const Value* copied_before(const Value* original, uint16_t f) {
    for (const CopiedObject& c : g_copied)
        if (c.file == f && std::memcmp(c.original, original->b, 8) == 0) return &c.copy;
    return nullptr;
}

// ---- encoding the elements of a structure ---------------------------------------------

struct DeferredString {
    int element;
    bool label;
    Value stored;
};

struct Encoding {
    Image* s;
    uint16_t f;
    std::string old_items;   // the item text before this write
    ItemTextBuilder items;
    std::vector<DeferredString> deferred;
};

bool names_structure(const Value* e, const Image* s) {
    if (!e->is_object_type() || e->len() != 32) return false;
    if (e->memlink()) return handle_block(e->datum()) == s;
    const Value& h = s->head;
    return !h.memlink() && e->datum() == h.datum() && e->file() == h.file() && (e->type() | 0x04) == (h.type() | 0x04);
}

void put_text_item(Encoding& en, int i, const std::string& text) { en.items.put(i, text.data(), text.size()); }

// Step for strings; true when the element was a string.
bool encode_string(Encoding& en, Element& el, bool label, int i) {
    Value* e = label ? &el.label : &el.value;
    if (!e->is_string_type()) return false;
    if (e->datum() == 0) {
        e->clear();
        en.items.put(i, nullptr, 0);
        return true;
    }
    std::string text;
    const Value& h = en.s->head;
    if (e->type() == T_STORED && e->datum() == h.datum() && e->file() == h.file()) {
        // A stored string of this structure: its text is in the item text being replaced.
        const char* start;
        size_t n;
        if (find_item(en.old_items.data(), en.old_items.size(), e->elem(), &start, &n)) text.assign(start, n);
        if (e->elem() == i && !text_needs_reference_form(text.c_str())) {
            put_text_item(en, i, text);
            return true;
        }
    } else {
        const char* t = text_of(e);
        text = t ? t : "";
    }
    if (text.empty()) {
        e->clear();
        en.items.put(i, nullptr, 0);
        return true;
    }
    if (!text_needs_reference_form(text.c_str())) {
        put_text_item(en, i, text);
        Value stored;
        stored.clear();
        stored.set_datum(h.datum());
        stored.set_file(h.file());
        stored.set_elem(static_cast<uint16_t>(i));
        stored.set_len(e->len());
        stored.set_tf(T_STORED);
        en.deferred.push_back({static_cast<int>(&el - en.s->elements), label, stored});
        return true;
    }
    // A text that would not read back as itself is stored in reference form: a short string
    // holds its bytes, a long one becomes a string record of its own.
    if (e->len() <= 8 && e->type() != T_STORED) {
        en.items.put_reference(i, e);
        return true;
    }
    bool own = run_flag(RF_OWN_FILE);
    set_run_flag(RF_OWN_FILE);
    Value* str = stok(text.c_str());
    if (!own) clear_run_flag(RF_OWN_FILE);
    Value v;
    copy_value(&v, str);
    if (v.len() > 8) write_value(&v);
    if (v.len() > 8 && v.memlink() && en.f != 1) {
        en.items.put(i, nullptr, 0);   // not written: a class file never stores a memory link
        return true;
    }
    copy_value(e, &v);
    en.items.put_reference(i, e);
    return true;
}

void encode(Encoding& en, Element& el, bool label, int i) {
    Value* e = label ? &el.label : &el.value;
    Image* s = en.s;
    uint16_t f = en.f;
    if (e->type() == T_VARREF && (s->iflags & IF_FRAME)) {
        en.items.put(i, nullptr, 0);   // a frame's variable references are not written
        return;
    }
    if (encode_string(en, el, label, i)) return;

    bool keep_in_swap = false;
    if (e->memlink() || is_object(e)) {
        if (names_structure(e, s)) {
            // The structure itself: written as an empty item.
            e->set_datum(0);
            el.flags |= WF_SELF;
            en.items.put(i, nullptr, 0);
            return;
        }
        if (Value* h = in_memory(e)) {
            // A memory link to an object that has a record by now is written as that record's
            // reference: the link would not outlive the image.
            if (e->memlink() && !h->memlink()) take_written_reference(e, h);
            if (h->memlink()) {
                bool may_write = !g_state.all_stacks || h->type() == T_TEXT || (f == 1 && keep_entry(h));
                if (may_write) {
                    write_value(h);
                    if (h->is_object_type()) mark_changed(image_of(h));
                    if (!h->memlink()) take_written_reference(e, h);
                }
            }
            keep_in_swap = f == 1 && keep_entry(h);
        }
    }
    if (!keep_in_swap) {
        bool memory_only = e->is_reference() && !e->memlink() && e->datum() != 0 && e->file() == 0;
        if (f != 1 || g_state.globals_mode || memory_only) copy_wrapper(f, e, e);
    }
    if (is_null(e)) {
        en.items.put(i, nullptr, 0);
        return;
    }
    if (f != 1 && e->is_reference() && (e->memlink() || e->file() != f)) {
        // Not written, or not copied into this file: a class file only names its own records
        // (and never stores a memory link), so the item stays empty rather than name another
        // record of this file when it is read back.
        en.items.put(i, nullptr, 0);
        return;
    }
    en.items.put_reference(i, e);
}

}  // namespace

CurrentFile::CurrentFile(uint16_t f) : saved_(run().job().class_file) { set(f); }
CurrentFile::~CurrentFile() { set(saved_); }
void CurrentFile::set(uint16_t f) {
    run().job().class_file = f;
    if (f) select_current_file();
}

bool file_exists(uint16_t f) { return f != 0 && extent_by_number(f) != nullptr; }

WriterState& writer_state() { return g_state; }

void take_written_reference(Value* v, const Value* head) {
    uint8_t len = (v->is_object_type() && v->len() > 32) ? v->len() : head->len();
    copy_value(v, head);
    v->set_len(len);
}

bool make_memory_only(Value* head) {
    if (!head || !head->memlink()) return true;
    uint32_t n = next_memory_only_number();
    if (n == 0) return false;
    head->set_tf(static_cast<uint8_t>(head->tf() & ~F_MEMLINK));
    head->set_datum(n);
    head->set_elem(0);
    head->set_file(0);
    enter_record(head);
    return true;
}

void reset_memory_only_counter() {
    g_memory_only_last = 0;
    g_memory_only_wrapped = false;
}

void write_long_string(Value* block) {
    if (!block || !block->memlink() || block->len() <= 8) return;
    uint16_t f = current_file_number();
    if (f == 0) {
        make_memory_only(block);
        return;
    }
    if (!file_exists(f)) return;
    size_t n = block->len();
    Value hash;
    itok(&hash, text_hash(block->block_text(), n));
    block->set_tf(static_cast<uint8_t>(block->tf() & ~F_MEMLINK));

    // An equal string already stored in this file is shared.
    IndexEntry cursor{};
    for (Value* p = index_search('z', 0, IX_FIND, 2, &cursor, nullptr, nullptr, nullptr, &hash, words().hash); p;
         p = index_search('z', 0, IX_NEXT, 2, &cursor, nullptr, nullptr, nullptr, &hash, words().hash)) {
        if (p->len() != block->len() || (p->tf() & 0x1F) != (block->tf() & 0x1F)) continue;
        uint8_t rec[kStringRecordHead + 256];
        Value ref;
        copy_value(&ref, p);
        read_record(&ref, rec, sizeof rec);
        if (!record_valid_for(rec, block) || check_string_record(rec, sizeof rec) != 0 || rec[5] != n) continue;
        if (std::memcmp(rec + kStringRecordHead, block->block_text(), n) != 0) continue;
        copy_reference(block, p);
        block->set_elem(0);
        block->set_file(f);
        enter_record(block);
        g_state.written_from_links.push_back(block);
        return;
    }
    if (run_flag(RF_SPLITTING)) {
        block->set_tf(static_cast<uint8_t>(block->tf() | F_MEMLINK));
        return;
    }
    uint8_t rec[kStringRecordHead + 256];
    build_string_record(block, rec);
    Value ref{};
    ref.set_file(f);
    write_record(&ref, rec, string_record_length(block), 0);
    if (ref.datum() == 0) {
        block->set_tf(static_cast<uint8_t>(block->tf() | F_MEMLINK));
        return;
    }
    copy_reference(block, &ref);
    enter_record(block);
    g_state.written_from_links.push_back(block);
    Value key;
    copy_value(&key, block);
    index_add('z', 100, nullptr, &key, &key, nullptr, &hash, words().hash);
}

void write_structure(Image* s) {
    if (!s) return;
    Value& h = s->head;
    if (!h.memlink() && h.file() == 0) {
        // Memory-only (or released): it has no record to write.
        s->iflags &= static_cast<uint16_t>(~IF_CHANGED);
        return;
    }
    uint16_t f = h.file() ? h.file() : current_file_number();
    if (f == 0) {
        make_memory_only(&h);
        return;
    }
    if (!file_exists(f)) return;
    CurrentFile current(f);
    if (h.memlink() && !give_record_number(s, f)) return;
    s->iflags &= static_cast<uint16_t>(~IF_CHANGED);
    if (h.type() == T_ARRAY) array_record_written(&h);

    Encoding en{s, f, s->text ? std::string(s->text) : std::string(), {}, {}};
    for (int k = 0; k < s->count; ++k) {
        encode(en, s->elements[k], false, 2 * k);
        encode(en, s->elements[k], true, 2 * k + 1);
    }
    const std::string& items = en.items.text();
    size_t length = structure_record_length(items.size());
    if (length > kMaxRecordLength) {
        // The record's length field cannot hold it: the structure stays as it is in memory
        // (its strings still its own), and its record keeps its last contents.
        s->iflags |= IF_CHANGED;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Record size %zu is too long, limit %zu in file", length, kMaxRecordLength);
        const Extent* x = extent_by_number(f);
        report_error(141, msg, x ? x->name.c_str() : "");
        return;
    }
    // The new item text replaces the old one; strings now read from it.
    char* text = nullptr;
    if (!items.empty()) {
        text = static_cast<char*>(far_alloc(items.size() + 100, "SPTR"));
        if (text) std::memcpy(text, items.c_str(), items.size() + 1);
    }
    if (s->text && !s->text_inline()) far_free("KSTX", s->text);
    s->text = text;
    for (const DeferredString& d : en.deferred) {
        Element& el = s->elements[d.element];
        copy_value(d.label ? &el.label : &el.value, &d.stored);
    }

    if (g_state.all_stacks && (s->iflags & IF_FRAME)) return;
    maintain_class_indexes(s, 'c');

    RecordBuffer buf = take_record_buffer(length);
    bool written = false;
    if (buf.data) {
        build_structure_record(s, items.c_str(), items.size(), buf.data);
        Value ref;
        copy_value(&ref, &h);
        written = write_record(&ref, buf.data, length, 0);
        // What the bytes hold is noted, so that a reference check can pass over the record
        // without reading it back.
        if (written) note_written_record(&ref, buf.data, length);
        release_record_buffer(buf);
    }
    if (!written) {
        // The record does not hold the image: it stays changed, so that it is not dropped as
        // if it had been written.
        s->iflags |= IF_CHANGED;
        if (g_state.write_failed) g_state.write_failed(s);
    }
}

void write_value(Value* v) {
    if (!v) return;
    if (v->type() == T_VARREF) {
        raise_error(401);
        return;
    }
    Value* h = v->is_memory_form() ? v : in_memory(v);
    if (!h) return;
    if (h->is_object_type() && (h->tf() & F_HEAD)) {
        Image* im = image_of(h);
        if (!h->memlink() && !(im->iflags & IF_CHANGED)) return;
        if (h->type() == T_TEXT) {
            write_text(im);
        } else {
            write_structure(im);
        }
    } else if (h->is_string_type() && h->len() > 8 && h->memlink()) {
        write_long_string(h);
    } else {
        return;
    }
    if (h != v) take_written_reference(v, h);
}

void make_stored(int mode, Value* v) {
    if (!v || !(v->memlink() || v->is_memory_form())) return;
    CurrentFile current(static_cast<uint16_t>(mode));
    write_value(v);
}

void copy_into_file(uint16_t f, const Value* v, Value* out) {
    Value val;
    copy_value(&val, v);
    if (val.len() <= 8) {
        copy_value(out, &val);
        return;
    }
    if (val.memlink()) {
        CurrentFile current(f);
        write_value(&val);
        copy_value(out, &val);
        return;
    }
    if (val.is_string_type()) {
        const char* t = text_of(&val);
        std::string text = t ? t : "";
        CurrentFile current(f);
        bool own = run_flag(RF_OWN_FILE);
        set_run_flag(RF_OWN_FILE);
        Value* str = stok(text.c_str());
        Value copy;
        copy_value(&copy, str);
        if (copy.len() > 8) write_value(&copy);
        if (!own) clear_run_flag(RF_OWN_FILE);
        copy_value(out, &copy);
        return;
    }
    if (val.type() == T_VARREF) {
        const Value* slot = variable_slot(&val);
        copy_value(&val, slot);
    }
    if (!is_object(&val)) {
        raise_error(402);
        out->clear();
        return;
    }
    if (val.type() == T_TEXT) {
        copy_text_into_file(f, &val, out);
        return;
    }
    uint8_t element_len = val.len() > 32 ? val.len() : 0;
    val.set_len(32);
    Image* src = object_of(&val);
    if (!src) {
        out->clear();
        return;
    }
    if (const Value* done = copied_before(&src->head, f)) {
        copy_value(out, done);
        if (element_len) out->set_len(element_len);
        return;
    }
    Image* copy = create_object(src->count, src->head.type(), src->text, nullptr, "Karr From File");
    if (!copy) {
        out->clear();
        return;
    }
    copy->head.set_tf(static_cast<uint8_t>(copy->head.tf() & ~F_TEMP));
    copy->iflags |= src->iflags;
    if (src->count && src->elements) std::memcpy(copy->elements, src->elements, sizeof(Element) * src->count);
    copy->count = src->count;
    copy->line_field = src->line_field;

    ++g_copy_depth;
    Value made{};
    {
        CurrentFile current(f);
        if (file_exists(f) && give_record_number(copy, f)) {
            CopiedObject c{};
            std::memcpy(c.original, src->head.b, 8);
            c.file = f;
            copy_value(&c.copy, &copy->head);
            g_copied.push_back(c);
        }
        write_structure(copy);
        copy_value(&made, &copy->head);
        // The pages are copied with memory checks between them: a flush there may drop the
        // images, so neither is used afterwards.
        if (copy->head.type() == T_ARRAY) copy_array_pages(src, copy, f);
    }
    if (--g_copy_depth == 0) g_copied.clear();
    copy_value(out, &made);
    if (element_len) out->set_len(element_len);
}

void copy_wrapper(uint16_t f, const Value* v, Value* target) {
    Value result;
    copy_value(&result, v);
    if (v && v->is_reference() && v->file() != f) {
        Value key = result;
        uint8_t element_len = 0;
        if (key.is_object_type() && key.len() > 32) {
            element_len = key.len();
            key.set_len(32);
        }
        if (Value* m = memory_value(&key)) {
            if (m->file() != f || m->memlink()) copy_into_file(f, m, &result);
            else copy_value(&result, m);
            if (element_len && is_object(&result)) result.set_len(element_len);
        }
    }
    copy_value(target, &result);
}

bool place_key_object(Value* key, uint16_t file, bool lower_case) {
    if (!key || !file_exists(file)) return false;
    CurrentFile current(file);
    if (key->is_string_type() && key->len() > 8) {
        const char* t = text_of(key);
        std::string text = t ? t : "";
        if (lower_case)
            for (char& c : text)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        Value str;
        copy_value(&str, stok(text.c_str()));
        copy_into_file(file, &str, key);
        return key->len() > 8 && !key->memlink() && key->file() == file;
    }
    if (key->memlink()) write_value(key);
    copy_wrapper(file, key, key);
    return !key->memlink() && key->file() == file && key->datum() != 0;
}

// ---- the stacks --------------------------------------------------------------------------


namespace {
// The frame a job slot's Value names (loaded when needed), written; the Value takes the head.
Image* write_job_frame(Value* frame) {
    Image* im = object_of(frame);
    if (!im || im->head.type() == T_TEXT) return nullptr;
    write_structure(im);
    uint8_t len = frame->len();
    copy_value(frame, &im->head);
    frame->set_len(len);
    return im;
}
}  // namespace

void write_stacks(char flush_mode) {
    g_state.all_stacks = flush_mode != 'n';
    RunState& rs = run();
    uint16_t saved = rs.job().class_file;
    rs.job().class_file = 1;
    set_run_flag(RF_STACKS);
    for (Job& job : rs.jobs) {
        if (!job.exists) continue;
        write_job_frame(&job.trace_frame);
        Image* frame = write_job_frame(&job.stack_top);
        // Down the callers through element 1 ("from"), while they are in memory.
        for (int guard = 0; frame && frame->count > 1 && guard < 65536; ++guard) {
            Value* h = in_memory(&frame->elements[1].value);
            if (!h || !h->is_object_type() || !(h->tf() & F_HEAD)) break;
            Image* caller = image_of(h);
            if (caller == frame) break;
            write_structure(caller);
            frame = caller;
        }
    }
    clear_run_flag(RF_STACKS);
    g_state.all_stacks = false;
    set_running_frame(nullptr, nullptr);
    rs.job().class_file = saved;
}

void reload_stacks() {
    Job& job = run().job();
    Image* frame = object_of(&job.stack_top);
    const Value* method = frame && frame->count > 0 ? &frame->elements[0].value : nullptr;
    set_running_frame(frame, method);
}

}  // namespace kelp
