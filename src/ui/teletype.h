// The screen of a batch run, as a teletype would print it: a headless run without a screen file
// has no window anyone sees, so what Str:Put, Str:PutLine, Kelp:Say and Kelp:Show write at the
// cursor goes to standard output instead (host/console.h), in the order it was written. A line
// ends where the program ends one, and where a line reaches the width of the screen (a window
// would wrap it there). Cursor moves, windows and menus are not reproduced.
#pragma once

#include "base/ui_port.h"

namespace kelp {

class Teletype {
public:
    explicit Teletype(int width = 80) : width_(width) {}

    void write(const char* text);
    void line_end();

private:
    int width_;
    int column_ = 0;
};

// The teletype as a text mirror of the window manager (ui/window_ui.h): it is given every text
// and line end the program writes at the cursor.
class TeletypeUi : public UiPort {
public:
    void write_text(const char* text) override { teletype_.write(text); }
    void new_line() override { teletype_.line_end(); }

private:
    Teletype teletype_;
};

}  // namespace kelp
