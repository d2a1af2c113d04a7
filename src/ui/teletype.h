// The screen of a batch run, as a teletype would print it: a headless run without a screen file
// has no window to show what Str:Put, Str:PutLine, Kelp:Say and Kelp:Show write at the cursor,
// so the text goes to standard output instead (host/console.h), in the order it was written.
// A line ends where the program ends one, and where a line reaches the width of the screen (a
// window would wrap it there). Cursor moves, windows and menus are not reproduced. The window
// manager takes this over once text windows exist.
#pragma once

#include "base/ui_port.h"

namespace kelp {

class TeletypeUi : public UiPort {
public:
    explicit TeletypeUi(int width = 80) : width_(width) {}

    void write_text(const char* text) override;
    void new_line() override;

private:
    int width_;
    int column_ = 0;
};

}  // namespace kelp
