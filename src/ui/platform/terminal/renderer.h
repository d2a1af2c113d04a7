// Our renderer of the desktop's cells for a terminal: it remembers what the terminal shows and
// writes only what changed, as one block inside synchronized output (the terminal shows it at
// once, never half-drawn). Colours are the 16 of the attribute byte, bright backgrounds
// included (the PC colour index has its red and blue bits swapped against the terminal's), or
// the exact palette where the terminal takes 24-bit colour. Every cell is a code page 437 glyph
// as Unicode, so no text can reach the terminal as a control character. The caret is the
// terminal's cursor in the shape DECSCUSR gives it.
#pragma once

#include <string>

#include "ui/platform/desktop.h"

namespace kelp::platform {

class Renderer {
public:
    void set_truecolor(bool on) { truecolor_ = on; }
    // The terminal's size; the next frame is drawn whole.
    void resize(int rows, int cols);
    void invalidate() { full_ = true; }
    // The bytes that make the terminal show `view` (its size), with the caret at (row, col) when
    // `caret` and the hourglass pointer when `busy`.
    std::string frame(const Screen& view, bool caret, int caret_row, int caret_col, CaretStyle style, bool busy);

    // The SGR sequence of an attribute.
    std::string sgr(uint8_t attr) const;

private:
    Screen shown_;
    bool full_ = true;
    bool truecolor_ = false;
    int shown_caret_ = -1;      // -1 unknown, 0 hidden, else 1 + style
    int busy_ = -1;
};

}  // namespace kelp::platform
