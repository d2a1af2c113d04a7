// Texts: multi-line text values (type 10).
//
// A text is a sequence of lines; each line is an object image whose text buffer holds the
// line's characters (no line-end characters). A text Value names one line: the text through its
// first record (or, for a text never written, a memory link to the line's own image) and the
// line through its element index, counted from 0. Line 0's image keeps the index of the last
// line in its line count field and is marked with 0x01 and 0x10 when the text must be written
// again. While a text has never been written its lines are linked in memory by their next-line
// fields; once written, a line is found by its Value through the record cache, and the lines
// of a block are loaded together from the block that holds them (text_blocks.h).
//
// Positions seen by programs are 1-based: Text:At(t, 1) and Text:Pos give line 0 as 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "object/image.h"

namespace kelp {

// Longest line a text holds.
constexpr size_t kMaxLineLength = 32767;
// A line asked for at most this far past the end is made by appending empty lines.
constexpr uint32_t kMaxLinesPastEnd = 100;
// The highest line index: a line is named by a 16-bit element index.
constexpr uint32_t kMaxLineIndex = 65535;

// The line text rules, applied whenever a line's text is set from a value: the text is cut at
// the first carriage return or line feed, tabs become spaces up to the next multiple of 8
// columns, trailing spaces are removed and at most 32,767 characters are kept.
std::string line_text(const char* given);

// ---- finding lines (any line of a text may be given) ------------------------------------
// Line 0 of the line's text, found again through the record cache when the link was dropped.
Image* text_first_line(Image* line);
// The index of the text's last line (line 0's line count field).
uint32_t text_last_index(Image* line);
// Line n of the text, or none beyond the last line.
Image* text_line(Image* line, uint32_t n);
Image* text_last_line(Image* line);
// The following and the previous line, or none at the end or the start.
Image* text_next_line(Image* line);
// The line after `line` when its image is at hand, never loading it: none at the end of the
// text (then `missing` is false) or when the line is not in memory (`missing` true).
Image* text_next_line_held(Image* line, bool* missing);
Image* text_previous_line(Image* line);
inline uint32_t line_number(const Image* line) { return line->head.elem(); }
// Whether the text was never written (its lines are known by memory links only).
bool text_in_memory(const Image* line);
// Line n, where a line at most 100 past the end is made by appending empty lines; further is
// error 408 and none.
Image* text_line_extending(Image* line, int64_t n);

// ---- walking a text -------------------------------------------------------------------------
// Calls visit(line, ctx) for `from` and every line after it until visit returns false or the
// text ends. A stored text is read a block at a time, and before each block is read the memory
// check runs: the flush it may call for lets go of the lines already visited, so a walk of a
// text of any length never needs the whole text in memory at once (the record cache could not
// hold it). The image handed to visit is good only during that call. False when the walk could
// not go on: a line or the text itself was lost, or the run is stopping.
bool walk_text_lines(Image* from, bool (*visit)(Image* line, void* ctx), void* ctx);
template <typename Visit>
bool walk_text_lines(Image* from, Visit& visit) {
    return walk_text_lines(
        from, [](Image* line, void* ctx) { return (*static_cast<Visit*>(ctx))(line); }, &visit);
}

// ---- changing texts -------------------------------------------------------------------------
// Adds a line after the last line of the text (none: a new text is started) with the text made
// by the line text rules; the new line, made with the buffer tag given ("textadd").
Image* add_line(const char* text, Image* text_or_none, const char* tag = "textadd");
// Writes to texts: a line's text changed, lines added, inserted, deleted or dropped (not images
// loaded or released). text_writes() moves on every write to any text; text_writes_of() counts
// the writes to one text, named by text_key() of any of its lines (its record, or for a text
// held only in memory, its first line's block).
inline uint32_t g_text_writes = 0;
inline uint32_t text_writes() { return g_text_writes; }
uint32_t text_writes_of(uint64_t key);
uint64_t text_key(const Image* line);
void note_text_written(const Image* line);
// A new text with one line per line of `text`: lines end at a carriage return or a line feed,
// and a run of line-end characters is one break (no empty lines are kept).
Image* text_from_lines(const char* text, const char* tag = "textadd");
// Line 0 is marked to be written again.
void mark_text_changed(Image* line);
// Text:Chg: the line takes `text` (by the line text rules) unless it holds that text already,
// ignoring letter case; its words are dropped.
void change_line(Image* line, const char* text);
// Replaces a line's text with exactly `text` (n characters; none for empty), in place when the
// buffer is long enough, and marks the line changed. No line text rules.
void set_line_text(Image* line, const char* text, size_t n);
// Removes empty lines from the end of the text (line 0 always stays); a line that is only in
// memory and still named by the stacks or the globals stays.
void drop_trailing_empty_lines(Image* line);
// n > 0 inserts n empty lines at the line, n < 0 deletes -n lines from the line on; returns the
// line now at that position. Done in steps of at most 50 lines with a memory check between.
Image* insert_delete_lines(Image* line, int32_t n);
// Kelp:Move on texts: the destination takes the source's lines, then the source is deleted.
bool move_text(Image* source, Image* destination);
// Releases every line of the text and deletes its stored blocks.
void delete_text(Image* line);
// Writes the text a line belongs to when it is new or changed (text_blocks.h does the storing).
void write_text(Image* line);

// A new text of the lines (one line for none), as File:Load makes it; gives line 0's head.
Value* text_of_file_lines(const std::vector<std::string>& lines);
// Hands the lines of a text to take(ctx, line), first to last, until take returns false (File:Save);
// take is not called when the Value is not a text. True when every line was taken.
bool file_each_line_of_text(const Value* text, bool (*take)(void* ctx, const char* line), void* ctx);

// Fills in the object model's text steps (writing, copying, loading a line).

// ---- values made of long texts --------------------------------------------------------------
// A new text whose only line is `line` (at most 32,767 characters); written to the swap file at
// once when asked. Gives line 0's head.
Value* make_text_object(const char* line, const char* tag, bool write_now);
// The text of the line an image holds ("" when it has none).
const char* text_line_of(const Image* line);
// The line after `line` (as text_next_line).
Image* next_text_line(Image* line);
// A temporary one-line text holding `text` (made as textadd makes lines), for treating a Value
// as words; released with release_temporary_line().
Image* make_temporary_line(const char* text);
void release_temporary_line(Image* line);


}  // namespace kelp
