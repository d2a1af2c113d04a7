/*
 * Produces the escape sequences that bring a terminal from the cells it last showed to a new
 * screen. frame() compares the view with its stored copy, writes the differing cells and updates
 * the copy as it goes, then settles the pointer shape and the caret. The returned bytes must all
 * reach the terminal in order, as later frames build on them; after anything else has written
 * there, invalidate() is needed first.
 */
#include "ui/platform/terminal/renderer.h"

#include "ui/platform/cp437.h"
#include "ui/platform/palette.h"

namespace kelp::platform {

namespace {

// Only the low three bits count: 4 (red) becomes 1, and 12 (bright red) also becomes 1, its
// brightness being added by the caller.
int ansi_index(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

void move_to(std::string& out, int r, int c) {
    out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
}

}  // namespace

void Renderer::resize(int rows, int cols) {
    shown_.resize(rows, cols);
    full_ = true;
}

// Sets both colours each time, so the result does not depend on earlier ones. Without truecolor,
// 0x1F gives foreground 97 and background 44.
std::string Renderer::sgr(uint8_t attr) const {
    int fg = attr & 0x0F, bg = attr >> 4;
    if (truecolor_) {
        const Rgb& f = kPalette[fg];
        const Rgb& b = kPalette[bg];
        return "\x1b[38;2;" + std::to_string(f.r) + ";" + std::to_string(f.g) + ";" + std::to_string(f.b) + ";48;2;" +
               std::to_string(b.r) + ";" + std::to_string(b.g) + ";" + std::to_string(b.b) + "m";
    }
    int f = (fg & 8 ? 90 : 30) + ansi_index(fg);
    int b = (bg & 8 ? 100 : 40) + ansi_index(bg);
    return "\x1b[" + std::to_string(f) + ";" + std::to_string(b) + "m";
}

std::string Renderer::frame(const Screen& view, bool caret, int caret_row, int caret_col, CaretStyle style, bool busy) {
    std::string out = "\x1b[?2026h";
    if (shown_.rows != view.rows || shown_.cols != view.cols) resize(view.rows, view.cols);
    // No colour or cursor position is carried over from the last frame; the first cell written
    // sends both.
    int attr = -1;
    if (full_) out += "\x1b[0m\x1b[?25l";
    // Unknown, so the caret's shape or its hiding is sent again below.
    if (full_) shown_caret_ = -1;
    int cur_r = -1, cur_c = -1;
    for (int r = 0; r < view.rows; ++r)
        for (int c = 0; c < view.cols; ++c) {
            const Cell& want = view.at(r, c);
            Cell& has = shown_.at(r, c);
            if (!full_ && want == has) continue;
            if (r != cur_r || c != cur_c) move_to(out, r, c);
            if (want.attr != attr) {
                out += sgr(want.attr);
                attr = want.attr;
            }
            append_cp437_utf8(out, want.ch);
            has = want;
            cur_r = r;
            cur_c = c + 1 < view.cols ? c + 1 : -1;   // the last column leaves the cursor in doubt
        }
    full_ = false;
    // The initial -1 counts as not busy, so a first idle frame sends nothing.
    if (busy != (busy_ == 1)) {
        out += busy ? "\x1b]22;wait\x1b\\" : "\x1b]22;default\x1b\\";
        busy_ = busy ? 1 : 0;
    }
    if (caret && caret_row >= 0 && caret_col >= 0 && caret_row < view.rows && caret_col < view.cols) {
        // Comes after the cells, since writing them moves the cursor.
        move_to(out, caret_row, caret_col);
        int shape = style == CaretStyle::Block ? 2 : style == CaretStyle::Bar ? 6 : 4;
        if (shown_caret_ != 1 + shape) out += "\x1b[" + std::to_string(shape) + " q";
        out += "\x1b[?25h";
        shown_caret_ = 1 + shape;
    } else if (shown_caret_ != 0) {
        out += "\x1b[?25l";
        shown_caret_ = 0;
    }
    out += "\x1b[?2026l";
    return out;
}

}  // namespace kelp::platform
