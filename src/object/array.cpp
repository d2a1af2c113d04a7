// Arrays: the small and the large form, pages of 16 elements, element at index, insertion and
// deletion, releasing pages.
#include "object/array.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/words.h"
#include "object/array_storage.h"
#include "object/loading.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp {


namespace {

// The one-entry page cache: block handles, so a released image is never taken for a live one.
struct PageCache {
    uint32_t array = 0;
    int32_t page = 0;
    uint32_t image = 0;
} g_page_cache;

int32_t page_of(int32_t i) { return i >> 4; }
int slot_of(int32_t i) { return static_cast<int>(i & 15); }

// Makes sure slot `slot` is in use in image im: the element list grows to slot + 5 when it must
// and the elements that come into use are empty.
bool use_slot(Image* im, int slot) {
    if (im->count > slot) return true;
    if (im->capacity < slot + 1 && !grow_image(im, slot + 5)) return false;
    std::memset(&im->elements[im->count], 0, sizeof(Element) * static_cast<size_t>(slot + 1 - im->count));
    im->count = static_cast<uint16_t>(slot + 1);
    return true;
}

// Turns a small array into the large form: 20 elements, element 18 the length so far.
bool make_large(Image* a) {
    if (array_is_large(a)) return true;
    int32_t length = a->count > 0 ? a->count - 1 : 0;
    if (a->capacity < kLargeArrayElements && !grow_image(a, kLargeArrayElements)) return false;
    std::memset(&a->elements[a->count], 0, sizeof(Element) * static_cast<size_t>(kLargeArrayElements - a->count));
    a->count = kLargeArrayElements;
    itok(&a->elements[kHighIndexElement].value, length);
    mark_changed(a);
    return true;
}

Image* cached_page(Image* a, int32_t p) {
    const PageCache& c = g_page_cache;
    if (!c.image || c.page != p || handle_block(c.array) != a) return nullptr;
    auto* page = static_cast<Image*>(handle_block(c.image));
    return page && page->first_line == a ? page : nullptr;
}

void remember_page(Image* a, int32_t p, Image* page) {
    g_page_cache.array = block_handle(a);
    g_page_cache.page = p;
    g_page_cache.image = block_handle(page);
}

// Whether the page image is in the array's chain of pages in memory.
bool in_chain(const Image* a, const Image* page) {
    for (const Image* pg = a->next_line; pg; pg = pg->next_line)
        if (pg == page) return true;
    return false;
}

// A page is normally in the chain of exactly the array its first-line field names: linking sets
// both, unlinking and the release of an array clear both, and a new or loaded image names itself
// or nothing. While that holds, whether a page is in a chain needs no walk. It stops holding
// when a page is linked into another array's chain (the first one is cut after it) or when a
// chained image is read again over its image in memory (which resets its links); from then on
// the chains are walked as they are.
bool g_chains_irregular = false;

// The last page appended to a chain, by block handles: while it still names that array and
// nothing follows it, it is the chain's end.
struct ChainEnd {
    uint32_t array = 0;
    uint32_t page = 0;
} g_chain_end;

Image** chain_end(Image* a) {
    if (g_chain_end.page && handle_block(g_chain_end.array) == a) {
        auto* last = static_cast<Image*>(handle_block(g_chain_end.page));
        if (last && last != a && last->first_line == a && !last->next_line) return &last->next_line;
    }
    Image** at = &a->next_line;
    while (*at) at = &(*at)->next_line;
    return at;
}

// Links a page into the array's chain (after the last page) and points it back to the array.
// True when it was appended (it was not in the chain yet).
bool link_page(Image* a, Image* page) {
    Image* named = page->first_line;
    if (page == a || (named && named != page && named != a)) g_chains_irregular = true;
    if (g_chains_irregular) {
        page->first_line = a;
        if (in_chain(a, page)) return false;
        page->next_line = nullptr;
        Image** at = &a->next_line;
        while (*at) at = &(*at)->next_line;
        *at = page;
        return true;
    }
    page->first_line = a;
    if (named == a) return false;
    page->next_line = nullptr;
    *chain_end(a) = page;
    return true;
}

void unlink_page(Image* a, Image* page) {
    for (Image** at = &a->next_line; *at; at = &(*at)->next_line) {
        if (*at == page) {
            *at = page->next_line;
            break;
        }
    }
    page->next_line = nullptr;
    page->first_line = nullptr;
}

// A page of an array that has no file: found in the chain by the number in its line count.
Image* chained_page(Image* a, int32_t p) {
    for (Image* pg = a->next_line; pg; pg = pg->next_line)
        if (static_cast<int32_t>(pg->line_count()) == p) return pg;
    return nullptr;
}

// The page image for page p: the one-entry cache, the file's index, the chain of an array with
// no file; created when `create` is set. Steps 3 to 8 of finding a page.
Image* find_page(Image* a, int32_t p, bool create) {
    if (Image* page = cached_page(a, p)) return page;
    if (create && a->head.memlink()) make_array_stored(a);
    bool stored = array_has_file(a);
    Image* page = stored ? stored_page(a, p) : chained_page(a, p);
    if (!page) {
        if (!create) return nullptr;
        page = create_object(2, T_ARRAY, nullptr, nullptr, "array");
        if (!page) return nullptr;
        if (stored) {
            page->set_line_count(a->head.datum());
            if (!store_page(a, page, p)) {
                free_object(page);
                return nullptr;
            }
        } else {
            page->set_line_count(static_cast<uint32_t>(p));
        }
    }
    bool appended = link_page(a, page);
    remember_page(a, p, page);
    if (appended) g_chain_end = ChainEnd{g_page_cache.array, g_page_cache.image};
    return page;
}

// Raises element 18 or 19 for index i of a large array.
void note_index(Image* a, int32_t i) {
    int which = i >= 1 ? kHighIndexElement : kNegativeIndexElement;
    int64_t magnitude = i >= 1 ? i : -static_cast<int64_t>(i);
    if (magnitude > INT32_MAX) magnitude = INT32_MAX;
    Value& v = a->elements[which].value;
    if (int_of(&v) < magnitude) {
        itok(&v, static_cast<int32_t>(magnitude));
        mark_changed(a);
    }
}

// A stored string names an item of the record it was read from; moved to another slot it
// would name the wrong item once that record is written again, so it is made a string of its
// own first.
void copy_detached(Value* target, const Value* source) {
    if (source->type() == T_STORED) {
        if (Value* s = materialise_stored_string(source)) {
            copy_value(target, s);
            return;
        }
    }
    copy_value(target, source);
}

}  // namespace

Image* new_array(const char* tag) {
    Image* a = create_object(4, T_ARRAY, nullptr, nullptr, tag);
    if (!a) return nullptr;
    a->count = 1;
    if (words().kelp)
        copy_value(&a->elements[0].label, words().kelp);
    else
        stoklong_plain("kelp", &a->elements[0].label);
    return a;
}

namespace {

// The image that holds index i and the slot there: the array itself for 0..15, else the page.
// With `create` the large form and the page are made as needed; without it none is given
// when they do not exist.
Image* holder_of(Image* a, int32_t i, bool create, int* slot) {
    if (i >= 0 && i < kPageSlots) {
        *slot = static_cast<int>(i);
        return a;
    }
    *slot = slot_of(i);
    if (create) {
        if (!make_large(a)) return nullptr;
        note_index(a, i);
    } else if (!array_is_large(a)) {
        return nullptr;
    }
    return find_page(a, page_of(i), create);
}

}  // namespace

Element* array_element(Image* a, int32_t i) {
    if (!is_array_image(a)) return nullptr;
    int slot;
    Image* holder = holder_of(a, i, true, &slot);
    if (!holder || !use_slot(holder, slot)) return nullptr;
    Element* e = &holder->elements[slot];
    if (is_null(&e->label) && e->label.tf() == 0 && i != 0) itok(&e->label, i);
    mark_changed(holder);
    return e;
}

Element* array_element_if_present(Image* a, int32_t i) {
    if (!is_array_image(a)) return nullptr;
    int slot;
    Image* holder = holder_of(a, i, false, &slot);
    if (!holder || holder->count <= slot || !holder->elements) return nullptr;
    return &holder->elements[slot];
}

Image* array_page_if_present(Image* a, int32_t i) {
    if (!is_array_image(a) || !array_is_large(a) || (i >= 0 && i < kPageSlots)) return nullptr;
    return find_page(a, page_of(i), false);
}

Element* array_element_for_variable(Value* variable, int32_t i) {
    if (!variable) return nullptr;
    if (!is_object(variable)) {
        Image* a = new_array();
        if (!a) return nullptr;
        copy_value(variable, &a->head);
        return array_element(a, i);
    }
    Image* a = object_of(variable);
    return is_array_image(a) ? array_element(a, i) : nullptr;
}

int32_t array_length(Image* a) {
    if (!is_array_image(a)) return 0;
    if (!array_is_large(a)) return a->count > 0 ? a->count - 1 : 0;
    return int_of(&a->elements[kHighIndexElement].value);
}

void array_insert_delete(Image* a, int32_t q, int32_t n) {
    if (!is_array_image(a) || n == 0) return;
    // Index 0 is the header: positions start at 1.
    if (q < 1) q = 1;
    int32_t length = array_length(a);
    Value moving;
    if (n > 0) {
        if (n > INT32_MAX - (length > q ? length : q)) n = INT32_MAX - (length > q ? length : q);
        int32_t moved = 0;
        for (int32_t k = length; k >= q; --k) {
            Element* from = array_element(a, k);
            if (!from) return;
            copy_detached(&moving, &from->value);
            Element* to = array_element(a, k + n);
            if (!to) return;
            copy_value(&to->value, &moving);
            if (++moved % 256 == 0) set_run_flag(RF_FLUSH_WANTED);
        }
        for (int32_t k = q; k < q + n; ++k) {
            Element* e = array_element(a, k);
            if (!e) return;
            e->value.clear();
        }
        return;
    }
    if (q > length) return;
    int64_t m = -static_cast<int64_t>(n);
    if (m > length - q + 1) m = length - q + 1;
    int32_t moved = 0;
    for (int64_t k = q + m; k <= length; ++k) {
        Element* from = array_element(a, static_cast<int32_t>(k));
        if (!from) return;
        copy_detached(&moving, &from->value);
        Element* to = array_element(a, static_cast<int32_t>(k - m));
        if (!to) return;
        copy_value(&to->value, &moving);
        if (++moved % 256 == 0) set_run_flag(RF_FLUSH_WANTED);
    }
    int32_t end = static_cast<int32_t>(length - m);
    if (!array_is_large(a)) {
        a->count = static_cast<uint16_t>(end + 1);
        if (a->cursor > a->count) a->cursor = a->count;
        mark_changed(a);
        return;
    }
    itok(&a->elements[kHighIndexElement].value, end);
    mark_changed(a);
    // The slots after the new end that stay (in the image and the last page kept) are emptied;
    // the pages wholly after it are released.
    int32_t first_released = (end / kPageSlots + 1) * kPageSlots;
    if (first_released < kPageSlots) first_released = kPageSlots;
    for (int32_t k = end + 1; k <= length && k < first_released; ++k) {
        if (Element* e = array_element_if_present(a, k)) e->value.clear();
    }
    if (first_released <= length) release_array_pages(a, first_released);
}

namespace {

// Releases one page: it leaves the chain, the cache and the index, its contents are cleared and
// its image and record go.
void release_page(Image* a, Image* page, int32_t p) {
    if (g_page_cache.image && handle_block(g_page_cache.image) == page) g_page_cache = PageCache{};
    unlink_page(a, page);
    Value head;
    copy_value(&head, &page->head);
    remove_page_entry(a, p);
    clear_contents(page);
    free_object(page);
    if (!head.memlink()) delete_page_record(&head);
}

}  // namespace

void release_array_pages(Image* a, int32_t from) {
    if (!is_array_image(a) || !array_is_large(a)) return;
    // From 16 or less every page goes, those of negative indexes too (the array is cleared).
    bool all = from <= kPageSlots;
    int32_t first_page = all ? INT32_MIN : page_of(from);
    std::vector<int32_t> pages;
    if (array_has_file(a)) {
        pages = stored_page_numbers(a);
    } else {
        for (Image* pg = a->next_line; pg; pg = pg->next_line) pages.push_back(static_cast<int32_t>(pg->line_count()));
    }
    Value keep;
    copy_value(&keep, &a->head);
    bool first = true;
    for (int32_t p : pages) {
        if (p < first_page) continue;
        if (!first) {
            memory_check(0);
            Value* again = resolve(&keep);
            if (!again || !is_array_image(image_of(again))) return;
            a = image_of(again);
        }
        first = false;
        if (Image* page = find_page(a, p, false))
            release_page(a, page, p);
        else
            remove_page_entry(a, p);
    }
}

void forget_array_page() { g_page_cache = PageCache{}; }

void array_links_resetting(const Image* im) {
    if (!is_array_image(im)) return;
    // It leaves the chain it is in, or its pages are left out of its chain, without their
    // first-line fields following.
    if ((im->first_line && im->first_line != im) || im->next_line) g_chains_irregular = true;
}

void array_image_freed(Image* im) {
    if (!is_array_image(im)) return;
    if (im->first_line && im->first_line != im) {
        // A page: it leaves its array's chain.
        unlink_page(im->first_line, im);
        return;
    }
    // An array: its pages no longer point back to it.
    for (Image* pg = im->next_line; pg;) {
        Image* next = pg->next_line;
        pg->first_line = nullptr;
        pg->next_line = nullptr;
        pg = next;
    }
    im->next_line = nullptr;
}

void unchain_pages(Image* const* sorted, size_t n) {
    auto listed = [&](const Image* im) { return std::binary_search(sorted, sorted + n, im); };
    std::vector<Image*> arrays;
    for (size_t k = 0; k < n; ++k) {
        Image* pg = sorted[k];
        if (is_array_image(pg) && pg->first_line && pg->first_line != pg) arrays.push_back(pg->first_line);
    }
    std::sort(arrays.begin(), arrays.end());
    arrays.erase(std::unique(arrays.begin(), arrays.end()), arrays.end());
    for (Image* a : arrays) {
        for (Image** at = &a->next_line; *at;) {
            Image* pg = *at;
            if (!listed(pg)) {
                at = &pg->next_line;
                continue;
            }
            *at = pg->next_line;
            pg->next_line = nullptr;
            // A page that names another array is left to be unlinked from that one's chain.
            if (pg->first_line == a) pg->first_line = nullptr;
        }
    }
}

}  // namespace kelp
