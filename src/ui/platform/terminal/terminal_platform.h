// The terminal backend: the shared desktop shown in the terminal the process runs in. Output
// written before the first window opens, and after the last one closes, stays on the normal
// screen; while windows are shown the terminal is in raw mode on its alternate screen. The grid
// is the terminal's size less the desktop's decorations, at least 25 x 80; a terminal smaller
// than the desktop shows the part of it around the caret, with a line saying the size needed.
#pragma once

#include <string>
#include <vector>

#include "ui/platform/desktop_platform.h"
#include "ui/platform/terminal/input.h"
#include "ui/platform/terminal/renderer.h"

namespace kelp::platform {

class TerminalPlatform : public DesktopPlatform {
public:
    TerminalPlatform();
    ~TerminalPlatform() override;

    const char* name() const override { return "terminal"; }
    bool pump(uint32_t max_sleep_cs, bool waiting) override;
    bool event_pending() override;
    bool abandoned() const override { return gone_; }
    MessageBoxAnswer message_box(const std::string& title, const std::string& text, MessageBoxKind kind,
                                 MessageBoxIcon icon) override;
    void suspend_for_child() override;
    void resume_after_child() override;
    bool pause_on_child_screen(const std::string& prompt) override;

    void draw_cells(WindowId w, int row, int col, const uint8_t* chars, int n, uint8_t attr) override;
    void fill_cells(WindowId w, int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) override;
    void scroll(WindowId w, int row, int col, int rows, int cols, int by, uint8_t ch, uint8_t attr) override;
    void set_caret(WindowId w, CaretStyle style, int row, int col) override;

    // The view of the desktop a terminal of rows x cols shows (the whole desktop when it fits),
    // with the caret in it; public for the tests.
    static void view_of(const Desktop& d, int rows, int cols, int* off_row, int* off_col, Screen* view, bool* caret,
                        int* caret_row, int* caret_col, CaretStyle* style);
    // The grid for a terminal of rows x cols.
    static void grid_for(int rows, int cols, int* grid_rows, int* grid_cols);

protected:
    uint32_t now_cs() override;
    void first_window_opening() override;
    void last_window_closed() override;

private:
    // Reads and routes input (waiting up to timeout_ms), takes a new size, draws what changed.
    void service(int timeout_ms);
    void route(const InputEvent& e);
    void render(bool force);
    void changed();

    TerminalInput input_;
    Renderer renderer_;
    int rows_ = 24, cols_ = 80;
    int off_row_ = 0, off_col_ = 0;
    uint64_t drawn_generation_ = 0;
    uint32_t last_render_cs_ = 0;
    uint32_t partial_since_cs_ = 0;
    bool partial_ = false;
    bool gone_ = false;
    bool shown_ = false;     // raw mode and the alternate screen are ours
    bool child_ = false;     // a child has the terminal: its input is not read, nothing drawn
};

// Installs the terminal backend (with the real host services); false with a message when the
// terminal cannot be used.
bool use_terminal(std::string* error);

}  // namespace kelp::platform
