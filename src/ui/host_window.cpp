/*
 * Keeps the open host windows in a list whose last entry is the current window, and turns each
 * window's buffers, colours and caret state into calls on the window system. Creating a window
 * registers and paints it; destroying it drops it from the list and brings the one below to the
 * front. Drawing goes through draw_run, which repaint feeds with runs of equal cells. The caret is
 * worked out afresh by place_caret from the window and the shared focus and visibility flags, so
 * code that changes one of these calls it afterwards. Without a window system, drawing and caret
 * calls do nothing.
 */
#include "ui/host_window.h"

#include <algorithm>

#include "base/config.h"
#include "base/errors.h"
#include "host/system.h"
#include "ui/platform/palette.h"

namespace kelp {

namespace {

GridMetrics g_metrics;
std::vector<HostWindow*> g_windows;
uint8_t g_background = 0x70;
bool g_background_set = false;
bool g_have_focus = false;
bool g_caret_visible = true;
bool g_hourglass = false;
uint32_t g_last_key_cs = 0;

constexpr uint8_t kPauseMarker = 1;
constexpr uint32_t kBusyCs = 28;

// Null when no window system is connected, so each caller tests the pointer before it draws or
// moves anything.
platform::Platform* window_system() { return platform::has_host() ? &platform::host() : nullptr; }

platform::CaretStyle caret_of(char style) {
    switch (style) {
    case 'b':
    case 'B': return platform::CaretStyle::Block;
    case 'l':
    case 'L': return platform::CaretStyle::Underline;
    default: return platform::CaretStyle::Hidden;
    }
}

// Where the caret of w shows, in its client area: at the cursor, or on the pause marker.
void place_caret(HostWindow& w) {
    // The handle is tested too, because a window can be current while its host window does not
    // exist.
    platform::Platform* p = window_system();
    if (!p || !w.handle) return;
    if (!g_have_focus || !g_caret_visible) {
        p->set_caret(w.handle, platform::CaretStyle::Hidden, 0, 0);
        return;
    }
    // The width test matches draw_message_line, which draws no marker in windows narrower than 3
    // columns; there the caret stays at the cursor even during a pause.
    if (w.paused && w.width >= 3) {
        p->set_caret(w.handle, platform::CaretStyle::Underline, w.menu_rows + w.rows, w.width - 1);
        return;
    }
    p->set_caret(w.handle, caret_of(w.cursor_style), w.menu_rows + w.cursor_row,
                 std::min(w.cursor_col, std::max(w.width - 1, 0)));
}

}  // namespace

bool HostWindow::allocate(uint8_t attr) {
    // One line more than the text rows, for the message line: 8 rows of 30 cells give 9 x 30 = 270
    // cells.
    size_t n = static_cast<size_t>(std::max(rows + 1, 0)) * std::max(width, 0);
    bool ok = chars.assign(n, ' ') && attrs.assign(n, attr) && marks.assign(n, 0);
    // The && stops at the first buffer that fails, and then all three are released. They are thus
    // either all filled or all given back, and repaint needs to test only chars.
    if (!ok) {
        chars.release();
        attrs.release();
        marks.release();
    }
    return ok;
}

// ---- metrics ------------------------------------------------------------------------------------

void compute_grid_metrics() {
    g_metrics = GridMetrics{};
    if (platform::Platform* p = window_system()) {
        // A smaller screen is treated as 25 x 80, so positions are checked against at least that
        // size; without a window system the defaults of GridMetrics stand.
        g_metrics.screen_rows = std::max(p->grid_rows(), 25);
        g_metrics.screen_cols = std::max(p->grid_cols(), 80);
    }
    g_metrics.computed = true;
}

const GridMetrics& grid_metrics() {
    if (!g_metrics.computed) compute_grid_metrics();
    return g_metrics;
}

// ---- the open windows -------------------------------------------------------------------------

std::vector<HostWindow*>& host_windows() { return g_windows; }

HostWindow* current_host_window() { return g_windows.empty() ? nullptr : g_windows.back(); }

HostWindow* host_window_of(platform::WindowId handle) {
    for (HostWindow* w : g_windows)
        if (w->handle == handle) return w;
    return nullptr;
}

// Only the list is emptied: no host window is destroyed and the handles in the HostWindow objects
// stay as they are. Clearing `computed` makes the next grid_metrics() ask the window system again.
void reset_host_windows() {
    g_windows.clear();
    g_have_focus = false;
    g_caret_visible = true;
    g_background_set = false;
    g_hourglass = false;
    g_metrics.computed = false;
}

// ---- colours ------------------------------------------------------------------------------------

bool mono_display() {
    return config().on(CS_MONO) || (platform::has_host() && !platform::host().colour());
}

// A type or slot outside the table, or a missing table, gives 0x07. The mono mapping comes last,
// so it applies to that fallback as well.
uint8_t type_colour(int type, int slot) {
    const Config& c = config();
    uint8_t a = 0x07;
    if (c.schemes && type >= 0 && type < c.scheme_count && slot >= 0 && slot < kColourSlots)
        a = c.schemes[type].attr[slot];
    if (mono_display() && slot != CLR_SHADOW) a = platform::mono_attribute(a);
    return a;
}

void set_class_background(uint8_t normal_attr) {
    // The background is the high half of the attribute: 0x1E gives 0x10.
    uint8_t bg = static_cast<uint8_t>(normal_attr & 0xF0);
    if (g_background_set && bg == g_background) return;
    g_background = bg;
    g_background_set = true;
}

uint8_t class_background() { return g_background; }

// ---- creating -----------------------------------------------------------------------------------

bool create_host_window(HostWindow& w) {
    platform::Platform* p = window_system();
    if (!p) return false;
    grid_metrics();
    const Config& c = config();
    const char* style = (c.schemes && w.type >= 0 && w.type < c.scheme_count) ? c.schemes[w.type].line_style : "single";
    platform::WindowDesc d;
    d.title = w.title;
    d.row = w.top;
    d.col = w.left;
    // The client area holds the drawn menu rows, the text rows and one message line, the same
    // order in which draw_run counts its rows.
    d.rows = w.menu_rows + w.rows + 1;
    d.cols = w.width;
    d.menu = w.menu_bar;
    if (style[0] != 's') {
        d.frame = platform::FrameStyle::Sizing;
        d.caption = true;
        d.close_box = true;
    } else if (!w.title.empty()) {
        d.frame = platform::FrameStyle::Thin;
        d.caption = true;
        d.close_box = false;
    } else {
        d.frame = platform::FrameStyle::Dialog;
        d.caption = false;
        d.close_box = false;
    }
    uint8_t normal = type_colour(w.type, CLR_NORMAL);
    set_class_background(normal);
    d.attr = normal;
    // A type that gives no border or title colour (0) frames in its normal colour and shows its
    // caption in the normal colour reversed.
    uint8_t border = type_colour(w.type, CLR_BORDER), title = type_colour(w.type, CLR_TITLE);
    d.frame_attr = border ? border : normal;
    // Swaps foreground and background halves: 0x1F becomes 0xF1. The shift is done in int, and the
    // cast cuts off the bits above the low byte.
    d.title_attr = title ? title : static_cast<uint8_t>((normal << 4) | (normal >> 4));
    w.handle = p->create_window(d);
    if (!w.handle) {
        raise_error(10814);
        return false;
    }
    // A window already in the list keeps its place instead of being entered twice. Registration
    // waits until the handle exists, so a failed creation adds nothing.
    if (std::find(g_windows.begin(), g_windows.end(), &w) == g_windows.end()) g_windows.push_back(&w);
    w.shown = true;
    w.last_attr = 0xFF;
    p->show_window(w.handle, platform::ShowCommand::Show);
    repaint(w, 0, 0, w.rows + 1, w.width);
    place_caret(w);
    return true;
}

bool destroy_host_window(HostWindow& w) {
    // Removed from the list first, so that current_host_window() below finds the window that was
    // under this one, or none.
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), &w), g_windows.end());
    platform::Platform* p = window_system();
    // A window that never got a handle counts as destroyed; only a refusal by the window system,
    // or its absence while a handle is set, gives false.
    bool ok = !w.handle || (p && p->destroy_window(w.handle));
    w.handle = 0;
    w.shown = false;
    if (p)
        for (platform::MenuId m : w.menus_made) p->destroy_menu(m);
    w.menus_made.clear();
    w.menu_bar = 0;
    if (HostWindow* top = current_host_window()) {
        set_class_background(type_colour(top->type, CLR_NORMAL));
        if (p && top->handle) {
            // A window marked minimised or hidden is restored before it is activated, as it now
            // becomes the current one.
            if (top->minimise_marks) p->show_window(top->handle, platform::ShowCommand::Restore);
            p->activate_window(top->handle);
        }
        place_caret(*top);
    }
    return ok;
}

// ---- drawing ------------------------------------------------------------------------------------

// The vertical box lines (179 and 186) join their neighbours by themselves in a grid of whole
// cells, so runs are drawn as they come.
void draw_run(HostWindow& w, int row, int col, const uint8_t* chars, int n, uint8_t attr) {
    platform::Platform* p = window_system();
    if (!p || !w.handle || n <= 0) return;
    // The "debug" switch: text shows in the device's own colours.
    if (config().debug_colours()) attr = 0x07;
    p->draw_cells(w.handle, row, col, chars, n, attr);
    w.last_attr = attr;
}

void draw_repeat(HostWindow& w, int row, int col, uint8_t ch, int count, uint8_t attr) {
    if (count <= 0) return;
    std::vector<uint8_t> run(static_cast<size_t>(count), ch);
    draw_run(w, row, col, run.data(), count, attr);
}

void repaint(HostWindow& w, int row, int col, int rows, int cols) {
    if (!w.handle || w.chars.empty()) return;
    // The upper row limit is rows + 1, so the message line can be part of the rectangle. The ends
    // are clipped to the window, which keeps the buffer indexes below in range.
    int r0 = std::max(row, 0), r1 = std::min(row + rows, w.rows + 1);
    int c0 = std::max(col, 0), c1 = std::min(col + cols, w.width);
    bool message = false;
    for (int r = r0; r < r1; ++r) {
        if (r == w.rows) {
            // Only noted here, because the message line is drawn from w.message and the pause
            // state and not from the cell buffers.
            message = true;
            continue;
        }
        size_t base = static_cast<size_t>(r) * w.width;
        int start = c0;
        while (start < c1) {
            int end = start + 1;
            // A run ends where the attribute changes or where marked cells meet unmarked ones.
            // Attributes 07 07 70 70 with no marks are drawn as two runs of two cells.
            while (end < c1 && w.attrs[base + end] == w.attrs[base + start] &&
                   (w.marks[base + end] != 0) == (w.marks[base + start] != 0))
                ++end;
            draw_run(w, w.menu_rows + r, start, &w.chars[base + start], end - start, w.attrs[base + start]);
            start = end;
        }
    }
    if (message) draw_message_line(w, true);
}

void draw_message_line(HostWindow& w, bool fill) {
    if (!w.handle || w.width < 3) return;
    int row = w.menu_rows + w.rows;
    uint8_t attr = type_colour(w.type, CLR_MESSAGE);
    if (w.paused) {
        // The marker takes the last column, so the blanks cover only width - 1 cells and wipe the
        // message from view; w.message itself is kept for after the pause.
        draw_repeat(w, row, 0, ' ', w.width - 1, attr);
        uint8_t marker = kPauseMarker;
        draw_run(w, row, w.width - 1, &marker, 1, attr);
        place_caret(w);
        return;
    }
    int n = std::min(static_cast<int>(w.message.size()), w.width);
    draw_run(w, row, 0, reinterpret_cast<const uint8_t*>(w.message.data()), n, attr);
    if (fill && n < w.width) draw_repeat(w, row, n, ' ', w.width - n, attr);
}

// ---- caret and cursor ---------------------------------------------------------------------------

bool have_focus() { return g_have_focus; }

char set_caret_style(char style) {
    HostWindow* w = current_host_window();
    if (!w) return 'o';
    char before = w->cursor_style;
    // Adding 32 turns an ASCII capital into its small letter, 'B' (66) into 'b' (98), so
    // cursor_style holds only 'l', 'b' or 'o'.
    char c = (style >= 'A' && style <= 'Z') ? static_cast<char>(style + 32) : style;
    w->cursor_style = (c == 'l' || c == 'b') ? c : 'o';
    place_caret(*w);
    return before;
}

bool show_caret(bool show) {
    bool before = g_caret_visible;
    g_caret_visible = show;
    if (HostWindow* w = current_host_window()) place_caret(*w);
    return before;
}

bool set_cursor_position(int row, int col) {
    const GridMetrics& m = grid_metrics();
    // Counting from the end starts at -1: on 25 rows, -1 is row 24 and -25 is row 0, while -26
    // stays negative and is refused.
    if (row < 0) row += m.screen_rows;
    if (col < 0) col += m.screen_cols;
    if (row < 0 || col < 0 || row >= m.screen_rows || col >= m.screen_cols) return false;
    HostWindow* w = current_host_window();
    // With no window open a valid position still gives true, though nothing is recorded.
    if (!w) return true;
    w->cursor_row = row;
    w->cursor_col = col;
    place_caret(*w);
    return true;
}

void update_caret(HostWindow& w) {
    if (current_host_window() == &w) place_caret(w);
}

void focus_gained() {
    g_have_focus = true;
    if (HostWindow* w = current_host_window()) place_caret(*w);
}

// The caret goes with the focus; the style stays with the window for when the focus is back.
void focus_lost() {
    if (HostWindow* w = current_host_window()) {
        // The flag must be down before place_caret runs, since that is what makes it hide the
        // caret.
        g_have_focus = false;
        place_caret(*w);
    }
    g_have_focus = false;
}

void set_mouse_cursor(bool hourglass) {
    g_hourglass = hourglass;
    if (platform::Platform* p = window_system()) p->set_hourglass(hourglass);
}

void busy_poll() {
    // Once the hourglass shows, the first test fails and the window system is not asked again. The
    // limit itself does not count: a key taken at 1000 lets it appear from 1029 on.
    if (!g_hourglass && host::system().clock_cs() - g_last_key_cs > kBusyCs) set_mouse_cursor(true);
}

void note_key_taken() { g_last_key_cs = host::system().clock_cs(); }

}  // namespace kelp
