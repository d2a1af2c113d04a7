// Pages of stored arrays in the index of their record file.
#include "object/array_storage.h"

#include <unordered_set>

#include "object/array.h"
#include "base/memory.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "store/btree.h"
#include "store/record_file.h"

namespace kelp {

namespace {

// Ties the pages of a large array to its record file through index entries keyed by the array's
// record number and the page number. A page is first made stored, then entered; lookups, removal
// and enumeration build the same key while the array's file is current. Beside the index, a set of
// swap-file record numbers marks pages that need no following, and every path that stores,
// rewrites or deletes such a record must drop its mark.
constexpr uint8_t kPageIndexKind = 'z';
constexpr uint16_t kIndexProbability = 100;

Value int_value(int32_t n) {
    Value v;
    itok(&v, n);
    return v;
}

// A zero record or file number means there is no record to refer to.
bool stored_head(const Value& v) { return !v.memlink() && v.datum() != 0 && v.file() != 0; }

// Record numbers of the swap file's plain pages (see note_page_let_go).
std::unordered_set<uint32_t> g_plain_pages;

// Every element's value and label is immediate, or a string stored in the page's own record.
bool holds_nothing_to_follow(const Image* page) {
    // A value longer than 8 bytes passes only if both its record and its file are the page's own;
    // a string in another record makes the whole page not plain.
    auto plain = [&](const Value& v) {
        return v.len() <= 8 || (v.type() == T_STORED && v.datum() == page->head.datum() && v.file() == page->head.file());
    };
    for (int k = 0; k < page->count && page->elements; ++k)
        if (!plain(page->elements[k].value) || !plain(page->elements[k].label)) return false;
    return true;
}

// A page is made stored in file f and given its entry under the array's record number.
bool store_page_in(uint16_t f, uint32_t array_record, Image* page, int32_t p) {
    Value pv;
    copy_value(&pv, &page->head);
    if (pv.memlink()) make_stored(f, &pv);
    // A page already stored in a different file is refused, since an entry in this index could not
    // lead to it.
    if (!stored_head(pv) || pv.file() != f) return false;
    // The record number may have belonged to an earlier page, whose mark says nothing about this
    // one.
    if (f == 1) g_plain_pages.erase(pv.datum());
    CurrentFile current(f);
    Value obj = int_value(static_cast<int32_t>(array_record));
    Value att = int_value(p);
    pv.set_elem(0);
    index_add(kPageIndexKind, kIndexProbability, nullptr, &pv, nullptr, nullptr, &att, &obj);
    return true;
}

}  // namespace

bool array_has_file(const Image* a) { return a && stored_head(a->head); }

void make_array_stored(Image* a) {
    if (!a || !a->head.memlink() || !file_exists(1)) return;
    Value v;
    copy_value(&v, &a->head);
    make_stored(1, &v);
    // The test reads the array's own head, not the copy passed to make_stored; without a record
    // number there is no key for the pages.
    if (!array_has_file(a)) return;
    // Pages made while the array had no file take their records and entries now.
    for (Image* page = a->next_line; page; page = page->next_line) {
        if (!page->head.memlink()) continue;
        // Until a page is stored, its line count holds its page number; afterwards it holds the
        // array's record number. It must be read before the next line overwrites it.
        int32_t p = static_cast<int32_t>(page->line_count());
        page->set_line_count(a->head.datum());
        store_page_in(a->head.file(), a->head.datum(), page, p);
    }
}

namespace {

// The page's reference from the index, with the array's file current.
bool page_reference(Image* a, int32_t p, Value* out) {
    Value obj = int_value(static_cast<int32_t>(a->head.datum()));
    Value att = int_value(p);
    IndexEntry c{};
    Value* ptr = index_search(kPageIndexKind, kIndexProbability, IX_FIND, 2, &c, nullptr, nullptr, nullptr, &att, &obj);
    // An entry whose reference is not an array counts as no entry.
    if (!ptr || ptr->type() != T_ARRAY) return false;
    copy_value(out, ptr);
    out->set_len(32);
    return true;
}

}  // namespace

bool stored_page_reference(Image* a, int32_t p, Value* out) {
    if (!array_has_file(a)) return false;
    CurrentFile current(a->head.file());
    return page_reference(a, p, out);
}

Image* stored_page(Image* a, int32_t p) {
    if (!array_has_file(a)) return nullptr;
    CurrentFile current(a->head.file());
    Value key;
    if (!page_reference(a, p, &key)) return nullptr;
    Value* found = resolve(&key);
    // The index entry alone is not enough: the reference must resolve to an array head with a
    // record number, or the page counts as absent.
    if (!found || found->type() != T_ARRAY || !(found->tf() & F_HEAD) || found->datum() == 0) return nullptr;
    return image_of(found);
}

bool store_page(Image* a, Image* page, int32_t p) {
    return array_has_file(a) && store_page_in(a->head.file(), a->head.datum(), page, p);
}

// Only the index entry goes; the page's record stays until delete_page_record.
void remove_page_entry(Image* a, int32_t p) {
    if (!array_has_file(a)) return;
    CurrentFile current(a->head.file());
    Value obj = int_value(static_cast<int32_t>(a->head.datum()));
    Value att = int_value(p);
    IndexEntry c{};
    index_delete(kPageIndexKind, kIndexProbability, &c, nullptr, nullptr, nullptr, &att, &obj);
}

void note_page_let_go(const Image* page) {
    if (!array_is_page(page) || !stored_head(page->head) || page->head.file() != 1) return;
    // Only an image that its record holds as it is: one written since its last change.
    if (!(page->iflags & IF_CHANGED) && holds_nothing_to_follow(page)) g_plain_pages.insert(page->head.datum());
    else g_plain_pages.erase(page->head.datum());
}

// A write drops the mark; note_page_let_go can set it again once the unchanged image is let go.
void array_record_written(const Value* head) {
    if (head && head->file() == 1 && !g_plain_pages.empty()) g_plain_pages.erase(head->datum());
}

bool page_record_plain(const Value* ref) {
    return ref && stored_head(*ref) && ref->file() == 1 && g_plain_pages.count(ref->datum()) != 0;
}

void delete_page_record(const Value* head) {
    if (!head || !stored_head(*head)) return;
    // The mark goes before the record does, so a later page given the same number does not inherit
    // it.
    if (head->file() == 1) g_plain_pages.erase(head->datum());
    Value r;
    copy_value(&r, head);
    r.set_elem(0);
    delete_record(&r);
}

std::vector<int32_t> stored_page_numbers(Image* a) {
    std::vector<int32_t> out;
    if (!array_has_file(a)) return out;
    CurrentFile current(a->head.file());
    Value obj = int_value(static_cast<int32_t>(a->head.datum()));
    IndexEntry c{};
    for (Value* p = index_search(kPageIndexKind, kIndexProbability, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &obj);
         p; p = index_search(kPageIndexKind, kIndexProbability, IX_NEXT, 1, &c, nullptr, nullptr, nullptr, nullptr, &obj)) {
        // A page number is an integer as the page's entry was written; anything else (a damaged
        // index) is none, and is not loaded (a load that fails would clear the cursor's key).
        const Value* att = cursor_att(&c);
        int32_t page = is_number_like(att) ? att->as_int() : 0;
        if (page != 0) out.push_back(page);
    }
    return out;
}

void copy_array_pages(Image* from, Image* copy, uint16_t f) {
    if (!is_array_image(from) || !is_array_image(copy) || !array_is_large(from) || !array_has_file(copy)) return;
    // The numbers are collected in full before any copying, so entries added below cannot disturb
    // the walk when both arrays share a file.
    std::vector<int32_t> pages;
    if (array_has_file(from)) {
        pages = stored_page_numbers(from);
    } else {
        // Pages of an array without a file are not in the index; their line counts still hold the
        // page numbers.
        for (Image* pg = from->next_line; pg; pg = pg->next_line) pages.push_back(static_cast<int32_t>(pg->line_count()));
    }
    Value from_key, copy_key;
    copy_value(&from_key, &from->head);
    copy_value(&copy_key, &copy->head);
    // Every page that exists is copied, those of negative indexes too.
    for (int32_t p : pages) {
        memory_check(0);
        // Both images are looked up again from their keys each round, so no image pointer is held
        // across memory_check.
        Image* a = object_of(&from_key);
        Image* c = object_of(&copy_key);
        if (!is_array_image(a) || !is_array_image(c)) return;
        Image* page = array_page_if_present(a, p * kPageSlots);
        if (!page) continue;
        Value pv, out{};
        copy_value(&pv, &page->head);
        copy_into_file(f, &pv, &out);
        Image* copied = object_of(&out);
        // A page that could not be copied is passed over, and the remaining ones are still tried.
        if (!copied || !stored_head(out) || out.file() != f) continue;
        // The copied page must name its new owner's record, so the line count is set before the
        // structure is written.
        copied->set_line_count(c->head.datum());
        write_structure(copied);
        // Declared inside the loop, so its scope ends before the next source page is looked up.
        CurrentFile current(f);
        Value obj = int_value(static_cast<int32_t>(c->head.datum()));
        Value att = int_value(p);
        out.set_elem(0);
        index_add(kPageIndexKind, kIndexProbability, nullptr, &out, nullptr, nullptr, &att, &obj);
    }
}

}  // namespace kelp
