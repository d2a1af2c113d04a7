// Texts: the line model, adding, changing, inserting and deleting lines.
#include "object/text.h"

#include <unordered_map>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/caches.h"
#include "object/interpreter_link.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/text_storage.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "object/deletion.h"

namespace kelp {


// Cuts the given text at its first CR or LF, spreads tabs to the next column that is a multiple of
// 8 and strips trailing spaces. "ab\tc" becomes "ab", six spaces and "c", so the c stands in
// column 8 counted from 0. None gives an empty line.
std::string line_text(const char* given) {
    std::string out;
    if (!given) return out;
    for (const char* p = given; *p && *p != '\r' && *p != '\n' && out.size() < kMaxLineLength; ++p) {
        if (*p == '\t') {
            // The space is added before the test, so a tab that already stands on a multiple of 8
            // still moves on a full 8 columns.
            do out += ' ';
            while (out.size() % 8 != 0);
        } else {
            out += *p;
        }
    }
    // The loop tests the length once per input character, so a tab begun just under the limit can
    // run past it; the surplus goes here, before trailing spaces are stripped.
    if (out.size() > kMaxLineLength) out.resize(kMaxLineLength);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

namespace {

bool is_text_image(const Value* v) {
    // Accepts none, so the result of resolve or find_record can be tested directly before image_of
    // is taken of it.
    return v && v->type() == T_TEXT && (v->tf() & F_HEAD) && v->datum() != 0;
}

// A line that is not line 0 of its text.
bool is_later_line(const Image* line) { return line->head.elem() != 0; }

// The key that names line n of the stored text whose line 0 is `first`.
Value line_key(const Image* first, uint32_t n) {
    Value key;
    copy_value(&key, &first->head);
    // The lines of a stored text share file and record number and differ in the element number,
    // which is the line index. It is 16 bits wide, so n must already be checked against the text's
    // last line index.
    key.set_elem(static_cast<uint16_t>(n));
    key.set_len(32);
    return key;
}

// Releases one line image (its words and text, then the image).
void release_line(Image* line) {
    // The contents go first: clear_contents leaves the text and element pointers empty, so
    // free_object, which frees whatever they still hold, does not free them twice.
    clear_contents(line);
    free_object(line);
}

// The lines of a text held in memory, from line 0 by the next-line links (at most up to the
// last line index, so a damaged chain cannot run on).
std::vector<Image*> memory_lines(Image* first) {
    std::vector<Image*> lines;
    // line_count() holds the index of the last line, not the number of lines: a value of 2 lets
    // the loop collect three images, hence the <= in its test.
    uint32_t last = first->line_count();
    for (Image* l = first; l && lines.size() <= last; l = l->next_line) lines.push_back(l);
    return lines;
}

// Capacity of the buffer a line's text lives in (0 when it has none).
size_t text_room(const Image* line) {
    if (!line->text) return 0;
    if (line->text_inline()) {
        // Inline text lies behind the image in the same block, so its room is what the block holds
        // beyond the image itself. The result includes the terminating zero; callers compare it
        // with length + 1.
        size_t whole = block_size(line);
        return whole > kImageBaseSize ? whole - kImageBaseSize : 0;
    }
    return block_size(line->text);
}

// Equality ignoring the case of the letters A to Z.
bool same_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        // A shorter string differs here, at its zero byte, so neither string is read past its end.
        // Reaching the next line with a zero means both ended together.
        if (x != y) return false;
        if (!x) return true;
    }
}

// The line's words no longer match its text.
void drop_words(Image* line) {
    // The element array and its capacity stay for the next preparation; with a count of 0 its old
    // contents are no longer looked at.
    line->count = 0;
    line->cursor = 0;
    line->iflags &= static_cast<uint16_t>(~IF_PREPARED);
}

// Whether a line only in memory is still named by the stacks or the globals: the reference
// sweep of object deletion with flags 0.
bool line_referenced(Image* line) {
    if (!line->head.memlink()) return false;
    Value v;
    copy_value(&v, &line->head);
    return reference_sweep(&v, 0);
}

}  // namespace

// ---- finding lines ---------------------------------------------------------------------------

Image* text_first_line(Image* line) {
    if (!line || line->head.type() != T_TEXT) return nullptr;
    if (!is_later_line(line)) return line;
    if (line->first_line) return line->first_line;
    if (line->head.memlink()) return nullptr;
    Value key;
    copy_value(&key, &line->head);
    key.set_elem(0);
    key.set_len(32);
    Value* found = resolve(&key);
    if (!is_text_image(found)) return nullptr;
    // Remembered in the line, so the next call needs no lookup.
    line->first_line = image_of(found);
    return line->first_line;
}

uint32_t text_last_index(Image* line) {
    Image* first = text_first_line(line);
    return first ? first->line_count() : 0;
}

bool text_in_memory(const Image* line) { return line && line->head.memlink(); }

Image* text_line(Image* line, uint32_t n) {
    Image* first = text_first_line(line);
    if (!first || n > first->line_count()) return nullptr;
    if (line->head.elem() == n) return line;
    if (n == 0) return first;
    if (text_in_memory(first)) {
        Image* l = first;
        for (uint32_t i = 0; i < n && l; ++i) l = l->next_line;
        return l && l->head.elem() == n ? l : nullptr;
    }
    Value key = line_key(first, n);
    Value* found = resolve(&key);
    return is_text_image(found) ? image_of(found) : nullptr;
}

Image* text_last_line(Image* line) { return text_line(line, text_last_index(line)); }

Image* text_next_line(Image* line) {
    if (!line || line->head.type() != T_TEXT) return nullptr;
    uint32_t n = line->head.elem();
    if (n >= text_last_index(line)) return nullptr;
    if (text_in_memory(line) && line->next_line) return line->next_line;
    return text_line(line, n + 1);
}

Image* text_next_line_held(Image* line, bool* missing) {
    *missing = false;
    if (!line || line->head.type() != T_TEXT) return nullptr;
    // A text held in memory only is linked line to line.
    if (text_in_memory(line)) return text_next_line(line);
    Image* first = is_later_line(line) ? line->first_line : line;
    if (!first) {
        *missing = true;
        return nullptr;
    }
    uint32_t n = line->head.elem();
    if (n >= first->line_count()) return nullptr;
    Value key = line_key(first, n + 1);
    Value* found = find_record(&key);
    if (!is_text_image(found)) {
        *missing = true;
        return nullptr;
    }
    return image_of(found);
}

Image* text_previous_line(Image* line) {
    if (!line || line->head.type() != T_TEXT || line->head.elem() == 0) return nullptr;
    return text_line(line, line->head.elem() - 1u);
}

Image* next_text_line(Image* line) { return text_next_line(line); }

Image* text_line_extending(Image* line, int64_t n) {
    Image* first = text_first_line(line);
    if (!first || n < 0) return nullptr;
    uint32_t last = first->line_count();
    if (n <= last) return text_line(first, static_cast<uint32_t>(n));
    // Bounds the gap, so that one large index does not create a huge run of empty lines.
    if (n - last > kMaxLinesPastEnd) {
        std::string number = std::to_string(n);
        raise_error(408, number.c_str(), "of text");
        return nullptr;
    }
    Image* made = nullptr;
    for (int64_t k = last; k < n; ++k) {
        made = add_line("", first);
        if (!made) return nullptr;
    }
    return made;
}

// ---- walking a text --------------------------------------------------------------------------

bool walk_text_lines(Image* from, bool (*visit)(Image* line, void* ctx), void* ctx) {
    if (!from || from->head.type() != T_TEXT) return false;
    Image* line = from;
    while (line) {
        // A visitor that stops the walk still gives true; false means the walk could not be
        // carried through. A caller that needs to know about the stop must record it itself, as
        // file_each_line_of_text does.
        if (!visit(line, ctx)) return true;
        bool missing = false;
        Image* next = text_next_line_held(line, &missing);
        if (next || !missing) {
            line = next;
            continue;
        }
        // The next line is not in memory: its block is read next. The memory check comes first,
        // and from there on nothing is known but the line's number in its text, so the text is
        // found again from line 0 (its last line index says whether the walk is over).
        uint32_t n = line_number(line) + 1u;
        Value key0;
        // Copied before the memory check, after which the `line` pointer must not be used.
        copy_value(&key0, &line->head);
        key0.set_elem(0);
        key0.set_len(32);
        line = nullptr;
        if (memory_check(0)) return false;
        Value* top = resolve(&key0);
        if (!is_text_image(top)) return false;
        Image* first = image_of(top);
        // The text may have become shorter meanwhile; that counts as a normal end.
        if (n > first->line_count()) return true;
        line = text_line(first, n);
        if (!line) return false;
    }
    return true;
}

// ---- changing texts --------------------------------------------------------------------------

Image* add_line(const char* text, Image* text_or_none, const char* tag) {
    Image* last = nullptr;
    if (text_or_none) {
        // Any line of the text may be given; the new line goes after the last one, not after the
        // one given.
        last = text_last_line(text_or_none);
        if (!last) {
            raise_error(404);
            note_storage_failure();
            return nullptr;
        }
        // Line indexes run from 0, so the text is full once its last line has the index
        // kMaxLineIndex.
        if (last->head.elem() >= kMaxLineIndex) {
            raise_error(334, "65536", "lines in text");
            return nullptr;
        }
    }
    std::string s = line_text(text);
    if (last) note_text_written(last);
    return create_object(0, T_TEXT, s.c_str(), last, tag);
}

namespace {
std::unordered_map<uint64_t, uint32_t> g_writes_by_text;
}  // namespace

uint64_t text_key(const Image* line) {
    if (!line) return 0;
    const Value& h = line->head;
    if (!h.memlink()) return (static_cast<uint64_t>(h.file()) << 32) | h.datum();
    const Image* first = line->first_line ? line->first_line : line;
    return (uint64_t{1} << 63) | first->head.datum();
}


// A text without an entry has had no writes noted under this key. The count is meant for
// comparison: a different value means the text was written in between.
uint32_t text_writes_of(uint64_t key) {
    auto it = g_writes_by_text.find(key);
    return it == g_writes_by_text.end() ? 0 : it->second;
}

void note_text_written(const Image* line) {
    if (!line || line->head.type() != T_TEXT) return;
    ++g_text_writes;
    ++g_writes_by_text[text_key(line)];
}

// Runs of CR and LF are skipped as one separator, so empty lines vanish: "a\r\n\r\nb" gives two
// lines. If a line cannot be made, the text so far is returned.
Image* text_from_lines(const char* text, const char* tag) {
    Image* first = nullptr;
    Image* last = nullptr;
    const char* p = text ? text : "";
    while (*p) {
        while (*p == '\r' || *p == '\n') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n') ++end;
        std::string piece(p, end);
        Image* made = add_line(piece.c_str(), last, tag);
        if (!made) break;
        if (!first) first = made;
        last = made;
        p = end;
    }
    if (!first) first = add_line("", nullptr, tag);
    return first;
}

void mark_text_changed(Image* line) {
    Image* first = text_first_line(line);
    if (first) first->iflags |= IF_CHANGED | IF_REWRITE;
}

void set_line_text(Image* line, const char* text, size_t n) {
    if (!line) return;
    // Comes before the bytes change, since it calls the text_changing hook. The epochs therefore
    // move even if the allocation below fails and the old text stays.
    note_text_change();
    note_text_written(line);
    if (n > kMaxLineLength) n = kMaxLineLength;
    if (n == 0 && !line->text) {
        line->indentation = 0;
    } else if (text_room(line) >= n + 1) {
        // memmove allows `text` to point into the line's own buffer.
        std::memmove(line->text, text, n);
        line->text[n] = 0;
    } else {
        auto* copy = static_cast<char*>(far_alloc(n + 1, "Array Text"));
        if (!copy) return;
        // The copy is complete before the old buffer is freed, for the same reason: `text` may lie
        // in it. An inline buffer is part of the image's block and must not be freed on its own.
        std::memcpy(copy, text, n);
        copy[n] = 0;
        if (line->text && !line->text_inline()) far_free("TCG", line->text);
        line->text = copy;
    }
    line->indentation = leading_spaces(line->text);
    line->iflags |= IF_CHANGED;
}

void change_line(Image* line, const char* text) {
    if (!line || line->head.type() != T_TEXT) return;
    std::string s = line_text(text);
    if (same_ignoring_case(s.c_str(), text_line_of(line))) return;
    drop_words(line);
    set_line_text(line, s.data(), s.size());
    mark_text_changed(line);
}

void drop_trailing_empty_lines(Image* line) {
    // While lines are being inserted or deleted, empty lines at the end are kept;
    // insert_delete_lines sets this flag so that write_text does not remove them.
    if (run_flag(RF_LINE_EDIT)) return;
    Image* first = text_first_line(line);
    if (!first) return;
    note_text_written(first);
    bool dropped = false;
    if (text_in_memory(first)) {
        std::vector<Image*> lines = memory_lines(first);
        while (lines.size() > 1) {
            Image* last = lines.back();
            if (last->text && last->text[0]) break;
            if (line_referenced(last)) break;
            lines.pop_back();
            // The link and the last index are corrected before the image is released, so neither
            // leads to a freed line.
            lines.back()->next_line = nullptr;
            first->set_line_count(static_cast<uint32_t>(lines.size() - 1));
            release_line(last);
            dropped = true;
        }
        lines.back()->next_line = nullptr;
    } else {
        while (first->line_count() > 0) {
            uint32_t n = first->line_count();
            Image* last = text_line(first, n);
            if (!last) break;
            if (last->text && last->text[0]) break;
            first->set_line_count(n - 1);
            release_line(last);
            dropped = true;
        }
        Value key = line_key(first, first->line_count());
        // find_record looks only among the records held in memory; a line that is not there has no
        // link to cut.
        if (Value* kept = find_record(&key); is_text_image(kept)) image_of(kept)->next_line = nullptr;
    }
    if (dropped) first->iflags |= IF_CHANGED | IF_REWRITE;
}

namespace {

// Inserts (n > 0) or deletes (n < 0) lines at position k of a text held in memory. The line
// images keep their positions (a Value names a position, as it does in a stored text): the
// texts move from line to line, new images are added at the end and the last ones released.
void edit_memory_lines(Image* first, uint32_t k, int32_t n) {
    std::vector<Image*> lines = memory_lines(first);
    uint32_t count = static_cast<uint32_t>(lines.size());
    if (k >= count) return;
    if (n > 0) {
        // The number of lines that still fit. A larger request raises the error, but the part that
        // fits is still inserted.
        uint32_t room = kMaxLineIndex + 1 - count;
        uint32_t m = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room;
        if (m < static_cast<uint32_t>(n)) raise_error(334, "65536", "lines in text");
        for (uint32_t i = 0; i < m; ++i) {
            Image* made = create_object(0, T_TEXT, nullptr, lines.back(), "textadd");
            if (!made) return;
            lines.push_back(made);
        }
        for (uint32_t i = static_cast<uint32_t>(lines.size()) - 1; i >= k + m; --i) {
            const char* t = text_line_of(lines[i - m]);
            set_line_text(lines[i], t, std::strlen(t));
            drop_words(lines[i]);
        }
        for (uint32_t i = k; i < k + m; ++i) {
            set_line_text(lines[i], "", 0);
            drop_words(lines[i]);
        }
    } else {
        uint32_t m = static_cast<uint32_t>(-static_cast<int64_t>(n));
        if (m > count - k) m = count - k;
        for (uint32_t i = k; i + m < count; ++i) {
            const char* t = text_line_of(lines[i + m]);
            set_line_text(lines[i], t, std::strlen(t));
            drop_words(lines[i]);
        }
        // Line 0 always stays; when every line goes it is left empty.
        uint32_t keep = count - m > 0 ? count - m : 1;
        for (uint32_t i = keep; i < count; ++i) release_line(lines[i]);
        lines.resize(keep);
        lines.back()->next_line = nullptr;
        if (count - m == 0) {
            set_line_text(first, "", 0);
            drop_words(first);
        }
        first->set_line_count(keep - 1);
    }
    first->iflags |= IF_CHANGED | IF_REWRITE;
}

}  // namespace

Image* insert_delete_lines(Image* line, int32_t n) {
    Image* first = text_first_line(line);
    if (!first || n == 0) return line;
    // The position is kept as a number, because the line images may be replaced while the text is
    // edited.
    uint32_t k = line->head.elem();
    note_text_written(first);
    bool was_editing = run_flag(RF_LINE_EDIT);
    set_run_flag(RF_LINE_EDIT);
    // A text with a file to go to is written first and edited on its blocks.
    if (text_in_memory(first) && file_exists(current_file_number())) write_text(first);
    // Copied after the write, which can change what the head names; every step finds the text
    // again through this key.
    Value keep;
    copy_value(&keep, &first->head);
    // Negated in 64 bits, so the smallest int32_t value does not overflow.
    int64_t left = n > 0 ? n : -static_cast<int64_t>(n);
    while (left > 0) {
        // Works in steps of at most 50 lines with a memory check between them: 120 lines go as 50,
        // 50 and 20. All steps use the same k, since a deletion brings the following lines up to
        // it.
        int32_t step = left > 50 ? 50 : static_cast<int32_t>(left);
        left -= step;
        Value* again = resolve(&keep);
        if (!is_text_image(again)) break;
        first = image_of(again);
        if (text_in_memory(first))
            edit_memory_lines(first, k, n > 0 ? step : -step);
        else
            edit_stored_lines(first, k, n > 0 ? step : -step);
        if (left > 0) memory_check(0);
    }
    if (!was_editing) clear_run_flag(RF_LINE_EDIT);
    Value* again = resolve(&keep);
    if (!is_text_image(again)) return nullptr;
    first = image_of(again);
    uint32_t last = first->line_count();
    // After a deletion at the end, position k may no longer exist; the caller then gets the last
    // line.
    return text_line(first, k < last ? k : last);
}

bool move_text(Image* source, Image* destination) {
    Image* src = text_first_line(source);
    Image* dst = text_first_line(destination);
    if (!src || !dst) return false;
    if (src == dst) return true;
    // Both are stored in the swap file first (when there is one).
    for (Image* t : {src, dst}) {
        if (!text_in_memory(t)) continue;
        CurrentFile swap(1);
        write_text(t);
    }
    Value src_key, dst_key;
    copy_value(&src_key, &src->head);
    copy_value(&dst_key, &dst->head);
    uint32_t src_last = src->line_count();
    uint32_t dst_last = dst->line_count();
    uint32_t lines = src_last > dst_last ? src_last : dst_last;
    for (uint32_t i = 0; i <= lines; ++i) {
        Image* s = text_line(src, i);
        Image* d = i <= dst_last ? text_line(dst, i) : nullptr;
        const char* want = (i <= src_last && s) ? text_line_of(s) : "";
        if (d) {
            // A line that already has the wanted text keeps its prepared words and is not marked
            // changed.
            if (std::strcmp(text_line_of(d), want) != 0) {
                set_line_text(d, want, std::strlen(want));
                drop_words(d);
                mark_text_changed(d);
            }
        } else {
            Image* made = create_object(0, T_TEXT, nullptr, text_last_line(dst), "Moved Text");
            if (!made) return false;
            set_line_text(made, want, std::strlen(want));
        }
        // The check may leave both image pointers stale, so source and destination are found again
        // by their keys on every round.
        memory_check(0);
        Value* s0 = resolve(&src_key);
        Value* d0 = resolve(&dst_key);
        if (!is_text_image(s0) || !is_text_image(d0)) return false;
        src = image_of(s0);
        dst = image_of(d0);
    }
    write_text(dst);
    // The source is deleted only after the whole destination has been handed to write_text. A
    // return of false above leaves the source undeleted, though the destination may be partly
    // overwritten.
    delete_object(&src_key);
    return true;
}

void delete_text(Image* line) {
    Image* first = text_first_line(line);
    if (!first) return;
    if (auto deleted = interpreter_link().text_deleted) deleted(&first->head);
    note_text_written(first);
    if (text_in_memory(first)) {
        std::vector<Image*> lines = memory_lines(first);
        for (size_t i = lines.size(); i-- > 0;) release_line(lines[i]);
        return;
    }
    uint32_t last = first->line_count();
    Value key0 = line_key(first, 0);
    key0.set_tf(static_cast<uint8_t>(key0.tf() & ~F_MEMLINK));
    for (uint32_t n = last; n > 0; --n) {
        Value key = line_key(first, n);
        // Only lines already held in memory are released; loading the others just to free them
        // would be wasted work.
        if (Value* cached = find_record(&key); is_text_image(cached)) release_line(image_of(cached));
    }
    release_line(first);
    CurrentFile current(key0.file());
    delete_stored_blocks(&key0);
}

void write_text(Image* line) {
    Image* first = text_first_line(line);
    if (!first) return;
    // Line 0 is marked with 0x01 and 0x10 together; 0x10 stays when line 0 itself is given.
    line->iflags &= static_cast<uint16_t>(~IF_CHANGED);
    bool marked = (first->iflags & IF_REWRITE) != 0;
    // A text held in memory is stored whether marked or not; one with a record only when marked,
    // and not under file 0.
    if (!text_in_memory(first) && (!marked || first->head.file() == 0)) return;
    drop_trailing_empty_lines(first);
    store_text(first);
}

// File:Load: one line of the text per line of the file (empty lines stay).
Value* text_of_file_lines(const std::vector<std::string>& lines) {
    Image* first = nullptr;
    Image* last = nullptr;
    for (const std::string& l : lines) {
        // Each string becomes one line, unlike in text_from_lines, which skips empty ones.
        // add_line still expands tabs and strips trailing spaces.
        Image* made = add_line(l.c_str(), last);
        if (!made) break;
        if (!first) first = made;
        last = made;
    }
    if (!first) first = add_line("", nullptr);
    return first ? &first->head : nullptr;
}

// File:Save: every line of the text in turn, walked so that a text of any length can be saved.
bool file_each_line_of_text(const Value* text, bool (*take)(void* ctx, const char* line), void* ctx) {
    Image* first = text_first_line(text_object_of(text));
    if (!first) return false;
    bool taken = true;
    auto visit = [&](Image* line) { return taken = take(ctx, text_line_of(line)); };
    // The walk gives true even when `take` stops it, so `taken` is checked as well, after the walk
    // has set it.
    return walk_text_lines(first, visit) && taken;
}

// ---- values made of long texts -----------------------------------------------------------------

Value* make_text_object(const char* line, const char* tag, bool write_now) {
    Image* first = create_object(0, T_TEXT, nullptr, nullptr, tag);
    if (!first) return nullptr;
    size_t n = line ? std::strlen(line) : 0;
    // Goes past line_text, so tabs, line ends and trailing spaces are stored as given; only the
    // length is limited.
    if (n) set_line_text(first, line, n);
    // set_line_text marks the line changed; a newly made value starts out unmarked.
    first->iflags &= static_cast<uint16_t>(~IF_CHANGED);
    if (write_now) {
        CurrentFile swap(1);
        write_text(first);
    }
    return &first->head;
}

// Never gives none, so callers can pass the result to strlen or strcmp. The pointer is into the
// line's buffer and holds only until that text is changed or released.
const char* text_line_of(const Image* line) { return line && line->text ? line->text : ""; }

Image* make_temporary_line(const char* text) { return add_line(text, nullptr, "textadd"); }

void release_temporary_line(Image* line) {
    if (!line) return;
    release_line(line);
}

}  // namespace kelp
