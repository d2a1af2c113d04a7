// Stored texts: writing a text into blocks, loading a line from the block that holds it,
// inserting and deleting lines on the stored blocks, copying and deleting a text's blocks.
//
// Block 0 is the text's own record; each later block is found through an index entry of kind
// 0x7C of its file (text_block.h). Loading a line reads the first block and, for a later line,
// only the block that holds it: the entries carry each block's line count in val, so the blocks
// before it need not be read (a block whose entry has no count, as in files written elsewhere,
// is read to learn it). All lines of a block that is read are entered in the record cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "object/image.h"

namespace kelp {

// Writes the lines of the text into its blocks (the text's file, or the current file for a text
// never written; a text with no file to go to stays in memory). Surplus blocks of a text that
// became shorter are deleted. A text never written takes its record: every line image then
// names it and is entered in the record cache.
// With block_starts (the first line of each block, from 0 up, as a method read from a source
// file was cut while it was read), a text never written is cut there instead of by the block
// size rule.
void store_text(Image* first, const std::vector<size_t>* block_starts = nullptr);
// Loads line v of a stored text (the record cache had none): the block that holds it is read
// and its lines entered. Past the end: up to 100 empty lines are appended, further is error 408.
Value* load_text_line(const Value* v);
// Inserts (n > 0) or deletes (n < 0) at most 50 lines at line k of a stored text, on its blocks.
// Its cached lines are dropped first (a pinned line 0 stays and is brought up to date).
void edit_stored_lines(Image* first, uint32_t k, int32_t n);
// Every cached line of a stored text leaves the record cache (a pinned line 0 stays), so that its
// next use reads the blocks again.
void drop_cached_text_lines(Image* first);
// Deletes the blocks of a stored text and their index entries.
void delete_stored_blocks(const Value* text);
// A copy of text v in file f (Copy into file): out receives it, naming v's line.
void copy_text_into_file(uint16_t f, const Value* v, Value* out);

// Block records read so far (a measure of the loading rule: only the blocks needed are read).
uint32_t& text_block_reads();

}  // namespace kelp
