// The screen of a batch run, as a teletype would print it: a headless run without a screen file
// has no window anyone sees, so what Str:Put, Str:PutLine, Kelp:Say and Kelp:Show write at the
// cursor goes to standard output instead (host/console.h), in the order it was written. A line
// ends where the program ends one, and where a line reaches the width of the screen (a window
// would wrap it there). Cursor moves, windows and menus are not reproduced.
#pragma once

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

}  // namespace kelp
