// Where the pages of an array live in its record file: entries of kind "z" in the file's index
// (obj the array's record number, att the page number, ptr the page's record).
#pragma once

#include <cstdint>
#include <vector>

#include "object/image.h"

namespace kelp {

// Whether the array is stored in a record file (so its pages are found through the index).
bool array_has_file(const Image* a);
// A never-written array is made stored in the swap file.
void make_array_stored(Image* a);
// The page image for page p found through the index (loaded when needed), or none.
Image* stored_page(Image* a, int32_t p);
// The record reference (length 32) of page p from the index, without loading the page; false
// when the index has no entry for it.
bool stored_page_reference(Image* a, int32_t p, Value* out);
// The pages of the swap file whose record holds nothing that a reference check follows or
// matches against anything but the page's own record (every element's value and label is
// immediate or a string stored in that record): noted when a written page image is let go,
// forgotten when the record is deleted or given to a new page. A check over an array skips
// such a page instead of loading it, unless what it looks for lies in that record.
void note_page_let_go(const Image* page);
bool page_record_plain(const Value* ref);
// Told whenever an array's record is written (its contents may have changed).
void array_record_written(const Value* head);
// A new page image is made stored in the array's file and given its index entry.
bool store_page(Image* a, Image* page, int32_t p);
// Removes the index entry of page p.
void remove_page_entry(Image* a, int32_t p);
// Deletes the record of a released page.
void delete_page_record(const Value* head);
// The page numbers the index holds for the array, in index order.
std::vector<int32_t> stored_page_numbers(Image* a);
// Copy into file: after the array was copied into file f as `copy`, every page of it is copied
// too and given its entry under the copy.
void copy_array_pages(Image* from, Image* copy, uint16_t f);

}  // namespace kelp
