/*
 * Carries out the block commands on the current window's text field, whole lines at a time.
 * win_block checks the command, commits the line being edited so that the field's text is up to
 * date, then hands the larger commands to a function each and redraws the field. The marks live in
 * the window's WindowBlock, and shift_block_marks moves them as lines come and go. A command that
 * cannot be carried out gives null.
 */
#include "ui/window_block.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "object/value_access.h"
#include "store/os_file.h"
#include "ui/input_field.h"
#include "ui/text_window.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The record is made on first use, so shift_block_marks can take a missing one to mean that there
// are no marks to move.
WindowBlock& block_of(TextWindow& w) {
    if (!w.block) w.block = std::make_shared<WindowBlock>();
    return *w.block;
}

// The mark an Argument names, or none.
BlockMark* named_mark(WindowBlock& b, const std::string& name) {
    if (name.empty()) return nullptr;
    char c = lower(name[0]);
    if (c >= '0' && c <= '9') return &b.bookmarks[c - '0'];
    if (c == 'b') return &b.begin;
    if (c == 'e') return &b.end;
    return nullptr;
}

bool before(const BlockMark& a, const BlockMark& b) { return a.line < b.line || (a.line == b.line && a.col < b.col); }

void put_in_order(WindowBlock& b) {
    if (b.begin.set && b.end.set && before(b.end, b.begin)) std::swap(b.begin, b.end);
}

bool has_block(const WindowBlock& b) { return b.begin.set && b.end.set; }

std::vector<std::string> block_lines(TextWindow& w, const WindowBlock& b) {
    std::vector<std::string> lines;
    for (int n = b.begin.line; n <= b.end.line; ++n) lines.push_back(field_line_text(w, n));
    return lines;
}

// The lines put in before line `at`.
void insert_lines(TextWindow& w, int at, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    field_insert_delete_at(w, at, static_cast<int>(lines.size()));
    for (size_t k = 0; k < lines.size(); ++k) field_set_line(w, at + static_cast<int>(k), lines[k]);
}

// The block's text is read in full before the insertion starts, so the copy stays exact even with
// the cursor inside the block.
Value* copy_block(TextWindow& w, WindowBlock& b) {
    if (!has_block(b)) return nullptr;
    insert_lines(w, field_line(w), block_lines(w, b));
    return result_true();
}

Value* move_block(TextWindow& w, WindowBlock& b) {
    if (!has_block(b)) return nullptr;
    int at = field_line(w);
    // Inside the block (below its first line), the copy would go into the lines it deletes.
    if (at > b.begin.line && at <= b.end.line) return nullptr;
    std::vector<std::string> lines = block_lines(w, b);
    int count = static_cast<int>(lines.size());
    int from = b.begin.line;
    // Saved because the insertion and the deletion shift the live marks; the columns are kept and
    // only the lines are worked out again.
    BlockMark begin = b.begin, end = b.end;
    insert_lines(w, at, lines);
    // The inserted lines pushed the old block down when they went above it.
    if (at <= from) from += count;
    field_insert_delete_at(w, from, -count);
    int to = at > from ? at - count : at;
    b.begin = begin;
    b.end = end;
    b.begin.line = to;
    b.end.line = to + count - 1;
    set_field_cursor(w, to, 0);
    return result_true();
}

Value* delete_block(TextWindow& w, WindowBlock& b) {
    if (!has_block(b)) return nullptr;
    int count = b.end.line - b.begin.line + 1;
    int from = b.begin.line;
    field_insert_delete_at(w, from, -count);
    b.begin = BlockMark{};
    b.end = BlockMark{};
    b.shown = false;
    return result_true();
}

Value* read_block(TextWindow& w, const std::string& name) {
    OpenFile* f = name.empty() ? nullptr : file_open(name.c_str(), "r");
    if (!f) {
        raise_error(116, name.c_str());
        return nullptr;
    }
    std::vector<std::string> lines;
    std::string line;
    while (file_read_line(f, &line)) lines.push_back(line);
    file_close(f);
    // The file is read and closed before the field changes; an empty file inserts nothing and
    // still gives true.
    insert_lines(w, field_line(w), lines);
    return result_true();
}

Value* write_block(TextWindow& w, WindowBlock& b, const std::string& name) {
    if (!has_block(b)) return nullptr;
    OpenFile* f = name.empty() ? nullptr : file_open(name.c_str(), "w+");
    if (!f) {
        raise_error(117, name.c_str(), "for block write");
        return nullptr;
    }
    // After the first failure the remaining writes are skipped but the file is still closed; a
    // failed close counts as an error too.
    bool ok = file_resize(f, 0) && file_seek(f, 0, 0);
    for (const std::string& l : block_lines(w, b))
        if (ok) ok = file_write_line(f, l.c_str());
    if (ok) ok = file_flush_buffer();
    if (!file_close(f)) ok = false;
    if (!ok) {
        raise_error(118, name.c_str());
        return nullptr;
    }
    return result_true();
}

Value* win_block(Value* const* args) {
    TextWindow* w = current_window();
    std::string command = is_null(args[0]) ? std::string() : text_copy(args[0]);
    std::string argument = is_null(args[1]) ? std::string() : text_copy(args[1]);
    char c0 = command.empty() ? 0 : lower(command[0]), c1 = command.size() > 1 ? lower(command[1]) : 0;
    bool mark = (c0 == 'm' && c1 == 'a') || c0 == 'a';
    bool move = c0 == 'm' && c1 == 'o';
    // An empty command (c0 is 0) and an "m" followed by neither "a" nor "o" both end here, whether
    // or not a field is active.
    if (!mark && !move && std::string("gcdhrw").find(c0) == std::string::npos) {
        raise_error(119, command.c_str());
        return nullptr;
    }
    if (!w || !w->input || !w->input->multi()) return nullptr;
    commit_line(*w);
    draw_field(*w, w->input->drawn);
    WindowBlock& b = block_of(*w);
    Value* result = nullptr;
    if (mark) {
        BlockMark* m = named_mark(b, argument);
        if (!m) return nullptr;
        m->set = true;
        m->line = field_line(*w);
        m->col = field_pos(*w);
        if (m == &b.begin || m == &b.end) {
            put_in_order(b);
            b.shown = has_block(b);
        }
        result = result_true();
    } else if (move) {
        result = move_block(*w, b);
    } else {
        switch (c0) {
        case 'g': {
            BlockMark* m = named_mark(b, argument);
            if (!m || !m->set) return nullptr;
            set_field_cursor(*w, m->line, m->col);
            result = result_int(m->line + 1);
            break;
        }
        case 'c': result = copy_block(*w, b); break;
        case 'd': result = delete_block(*w, b); break;
        case 'h':
            b.shown = false;
            result = result_true();
            break;
        case 'r': result = read_block(*w, argument); break;
        case 'w': result = write_block(*w, b, argument); break;
        default: break;
        }
    }
    // The pointers are compared first, so w is not read here once another window is current.
    if (TextWindow* now = current_window(); now == w && w->input) {
        draw_field(*w, w->input->drawn);
        sync_live_fields(*w);
    }
    return result;
}

void shift_mark(BlockMark& m, int at, int n) {
    if (!m.set || m.line < at) return;
    if (n < 0 && m.line < at - n) m.line = at;
    else m.line += n;
}

}  // namespace

void shift_block_marks(TextWindow& w, int at, int n) {
    if (!w.block || n == 0) return;
    WindowBlock& b = *w.block;
    shift_mark(b.begin, at, n);
    shift_mark(b.end, at, n);
    for (BlockMark& m : b.bookmarks) shift_mark(m, at, n);
}

const BuiltinEntry kBlockBuiltins[] = {
    {"win", "block", win_block, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
