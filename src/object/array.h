// Arrays (type 6): structures whose elements are addressed by integer index.
//
// Index 0 is the header element (null value, label `kelp`); indexes start at 1 and may be
// negative. A small array holds indexes 0 to 15 in its own image (length = count - 1). Once an
// index outside 0..15 is used the image gets 20 elements: element 18's value is the highest
// positive index used (the length), element 19's the largest magnitude of a negative index
// used; elements 16 and 17 stay empty. Every other index lives in a page image of 16 elements:
// page p = index >> 4 (arithmetic, so negative indexes have negative pages), slot = index & 15.
//
// Page image: type 6, buffer tag "array"; its line count field holds the array's record number,
// its first line field points back to the array image, and the array's next-line field starts
// the chain of its pages in memory. A stored array finds its pages through the index of its
// file (entries of kind "z": obj the array's record number, att the page number, ptr the page);
// an array with no file (only possible while no record file exists) keeps its page number in
// the page's line count field and finds its pages in its chain.
//
// The one-entry page cache remembers the last (array, page number, page) found; it is checked
// through block handles, so an image released since is never used.
#pragma once

#include <cstdint>

#include "object/builtins.h"
#include "object/image.h"

namespace kelp {

constexpr int kPageSlots = 16;
constexpr int kLargeArrayElements = 20;
constexpr int kHighIndexElement = 18;
constexpr int kNegativeIndexElement = 19;

// A new array: capacity 4, buffer tag "array" unless another is given, and its header.
Image* new_array(const char* tag = "array");
inline bool is_array_image(const Image* im) { return im && im->head.type() == T_ARRAY; }
// Large: the image holds the 20-element form.
inline bool array_is_large(const Image* a) { return a->count > 19; }

// The element at index i, creating its page and growing the lists as needed; the slot is
// labelled with its index the first time it is used and its holder is marked changed.
Element* array_element(Image* a, int32_t i);
// The element at index i when it exists (no page is created and nothing is marked); none
// otherwise.
Element* array_element_if_present(Image* a, int32_t i);
// A variable's element at index i: a variable that holds no object gets a new array first.
Element* array_element_for_variable(Value* variable, int32_t i);
// The highest index in use.
int32_t array_length(Image* a);

// Arr:Ins (n > 0) and Arr:Del (n < 0) at position q; returns the array.
void array_insert_delete(Image* a, int32_t q, int32_t n);
// Releases the pages that hold indexes from `from` on (from 16 or less: every page, those of
// negative indexes too) and removes their index entries.
void release_array_pages(Image* a, int32_t from);
// The page image that holds index i (i outside 0..15), or none when it does not exist.
Image* array_page_if_present(Image* a, int32_t i);

// Keeps the page chains sound when an image of type 6 is released: a page leaves its array's
// chain, an array's pages stop pointing back to it.
void array_image_freed(Image* im);
// Whether an image of type 6 is a page of a stored array (its line count field names the
// array's record; an array's own image has 0 there).
inline bool array_is_page(const Image* im) { return is_array_image(im) && im->line_count() != 0; }
// Takes the pages among the given images (sorted by address; images of any kind may be among
// them) out of the chains of the arrays they point back to, one walk per chain. The flush calls
// it before it releases many images at once, so that each release finds its page unlinked
// already instead of walking the chain from its start.
void unchain_pages(Image* const* sorted, size_t n);

// Forgets the one-entry page cache (the flush does so after emptying the record cache).
void forget_array_page();
// Told before an image's first-line and next-line links are reset other than by the array code
// (an image read again over the one in memory), so that chain membership is then found by
// walking the chains.
void array_links_resetting(const Image* im);

// Fills in the object model's array steps (element at index, length, release pages).

// Arr:Ins, Arr:Del, Arr:Len, Arr:Sort, Arr:Dir, Arr:Printers (Arr:Pick belongs to menus).
extern const BuiltinEntry kArrayBuiltins[];

}  // namespace kelp
