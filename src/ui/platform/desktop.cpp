// The desktop's windows and the composing of the screen.
#include "ui/platform/desktop.h"

#include <algorithm>

#include "host/attention.h"
#include "ui/platform/cp437.h"

namespace kelp::platform {

namespace {

// Box characters of code page 437: corners, horizontal, vertical.
struct BoxChars {
    uint8_t tl, h, tr, v, bl, br;
};
constexpr BoxChars kSingle{218, 196, 191, 179, 192, 217};
constexpr BoxChars kDouble{201, 205, 187, 186, 200, 188};

constexpr uint8_t kCloseBox = 254;      // ■
constexpr uint8_t kMinimiseBox = 31;    // ▼

// Drops cells outside the screen, so the composing code can draw windows that lie partly off the
// desktop without clipping them itself.
void put(Screen& s, int r, int c, uint8_t ch, uint8_t attr) {
    if (r < 0 || c < 0 || r >= s.rows || c >= s.cols) return;
    s.at(r, c) = Cell{ch, attr};
}

// A max_cols of zero or less draws nothing; callers rely on this when the space left in a window
// or row has run out.
void put_text(Screen& s, int r, int c, const std::string& text, uint8_t attr, int max_cols) {
    for (int i = 0; i < static_cast<int>(text.size()) && i < max_cols; ++i)
        put(s, r, c + i, static_cast<uint8_t>(text[i]), attr);
}

}  // namespace

// "&File" gives "File" with mnemonic 'F', and "A&&b" gives "A&b" with none. A lone '&' at the very
// end stays in the text because no character follows it.
std::string menu_label_text(const std::string& label, uint8_t* mnemonic) {
    std::string out;
    if (mnemonic) *mnemonic = 0;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size()) {
            ++i;
            // Only the first marked letter becomes the mnemonic; later marks are still removed
            // from the text.
            if (label[i] != '&' && mnemonic && !*mnemonic) {
                uint8_t c = static_cast<uint8_t>(label[i]);
                *mnemonic = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
            }
        }
        out += label[i];
    }
    return out;
}

Desktop::Desktop() = default;

void Desktop::set_grid(int rows, int cols) {
    // At least one row and column are kept, so the composed screen is never empty.
    grid_rows_ = std::max(rows, 1);
    grid_cols_ = std::max(cols, 1);
    ++generation_;
}

void Desktop::post(const Event& ev) {
    Event e = ev;
    // A time of 0 counts as not stamped and takes the desktop's clock; an event that brings its
    // own time keeps it.
    if (!e.time_cs) e.time_cs = now_;
    events_.push_back(e);
    host::raise_attention(host::ATTN_EVENTS);
}

bool Desktop::take(Event* ev) {
    if (events_.empty()) return false;
    *ev = events_.front();
    events_.pop_front();
    return true;
}

// The pointer leads into windows_, so it is good only until a window is created, destroyed or
// brought to the top.
Desktop::Window* Desktop::find(WindowId w) {
    for (Window& x : windows_)
        if (x.id == w) return &x;
    return nullptr;
}

const Desktop::Window* Desktop::find(WindowId w) const {
    for (const Window& x : windows_)
        if (x.id == w) return &x;
    return nullptr;
}

const Desktop::Menu* Desktop::find_menu(MenuId m) const {
    for (const Menu& x : menus_)
        if (x.id == m) return &x;
    return nullptr;
}

int Desktop::text_top(WindowId w) const {
    const Window* x = find(w);
    return x ? kTop + x->desc.row : 0;
}

int Desktop::text_left(WindowId w) const {
    const Window* x = find(w);
    return x ? kLeft + x->desc.col : 0;
}

int Desktop::menu_bar_row(const Window& w) const { return w.desc.menu ? kTop + w.desc.row - 1 : -1; }

// The caption sits directly above the menu bar when there is one, else directly above the text
// area.
int Desktop::caption_row(const Window& w) const {
    if (!w.desc.caption) return -1;
    int below = w.desc.menu ? menu_bar_row(w) : kTop + w.desc.row;
    return below - 1;
}

// Each decoration present pushes the top up by one row. A window at grid row 0 with menu, caption
// and frame has its text at desktop row 3, the menu at 2, the caption at 1 and the frame at 0.
int Desktop::frame_top(const Window& w) const {
    int top = kTop + w.desc.row;
    if (w.desc.menu) top = menu_bar_row(w);
    if (w.desc.caption) top = caption_row(w);
    return w.desc.frame == FrameStyle::None ? top : top - 1;
}

// Searches from the back because the last window in the vector is the topmost.
const Desktop::Window* Desktop::top_visible() const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (visible(*it)) return &*it;
    return nullptr;
}

std::vector<WindowId> Desktop::z_order() const {
    std::vector<WindowId> out;
    for (const Window& w : windows_) out.push_back(w.id);
    return out;
}

// The old window's kill-focus is queued before the new one's set-focus. While the application
// lacks the keyboard focus only active_ changes and no event goes out; set_app_focus(true) then
// tells whichever window is active by that time.
void Desktop::give_focus(WindowId to) {
    if (active_ == to) return;
    if (active_ && app_focus_ && find(active_)) {
        Event ev;
        ev.kind = EventKind::KillFocus;
        ev.window = active_;
        post(ev);
    }
    active_ = to;
    if (to && app_focus_) {
        Event ev;
        ev.kind = EventKind::SetFocus;
        ev.window = to;
        post(ev);
    }
    ++generation_;
}

void Desktop::set_app_focus(bool on) {
    if (app_focus_ == on) return;
    app_focus_ = on;
    if (active_) {
        Event ev;
        ev.kind = on ? EventKind::SetFocus : EventKind::KillFocus;
        ev.window = active_;
        post(ev);
    }
    ++generation_;
}

// Queues Create, then the focus change, then a Paint for the whole text area. Ids count up from 1,
// which leaves 0 free to mean no window and to report a negative size.
WindowId Desktop::create_window(const WindowDesc& d) {
    if (d.rows < 0 || d.cols < 0) return 0;
    Window w;
    w.id = ++next_id_;
    w.desc = d;
    w.cells.assign(static_cast<size_t>(d.rows) * d.cols, Cell{' ', d.attr});
    windows_.push_back(std::move(w));
    Event ev;
    ev.kind = EventKind::Create;
    ev.window = next_id_;
    post(ev);
    give_focus(next_id_);
    ev.kind = EventKind::Paint;
    ev.rows = d.rows;
    ev.cols = d.cols;
    post(ev);
    ++generation_;
    return next_id_;
}

// Everything that refers to the id (controls, open menus, caret, mouse capture) goes with the
// window, so later drawing and input do not meet a window that no longer exists.
bool Desktop::destroy_window(WindowId id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == id; });
    if (it == windows_.end()) return false;
    windows_.erase(it);
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [&](const Control& c) { return c.window == id; }),
                    controls_.end());
    open_menus_.erase(std::remove_if(open_menus_.begin(), open_menus_.end(),
                                     [&](const OpenMenu& m) { return m.window == id; }),
                      open_menus_.end());
    if (caret_window_ == id) caret_window_ = 0;
    if (capture_ == id) capture_ = 0;
    Event ev;
    ev.kind = EventKind::Destroy;
    ev.window = id;
    post(ev);
    if (active_ == id) {
        // Clearing active_ first keeps give_focus from treating the destroyed window as the one
        // losing the focus. If no visible window is left, both are 0 and give_focus returns at
        // once.
        active_ = 0;
        const Window* top = top_visible();
        give_focus(top ? top->id : 0);
    }
    ++generation_;
    return true;
}

// Hidden and minimised are separate flags, and a window shows only when it is visible and not
// minimised. Show therefore does not bring back a minimised window; Restore does. Stacking and
// focus are left as they are.
void Desktop::show_window(WindowId id, ShowCommand how) {
    Window* w = find(id);
    if (!w) return;
    switch (how) {
    case ShowCommand::Hide: w->visible = false; break;
    case ShowCommand::Show: w->visible = true; break;
    case ShowCommand::Minimise: w->minimised = true; break;
    case ShowCommand::Restore:
        w->minimised = false;
        w->visible = true;
        break;
    }
    ++generation_;
}

void Desktop::set_title(WindowId id, const std::string& title) {
    if (Window* w = find(id)) {
        w->desc.title = title;
        ++generation_;
    }
}

void Desktop::move_window(WindowId id, int row, int col, int rows, int cols) {
    Window* w = find(id);
    if (!w || rows < 0 || cols < 0) return;
    // The part common to the old and new sizes keeps its contents, anchored at the top left; new
    // cells are blanks in the window's attribute. The copy must come before desc changes, because
    // the old cells are indexed by the old width.
    std::vector<Cell> cells(static_cast<size_t>(rows) * cols, Cell{' ', w->desc.attr});
    for (int r = 0; r < std::min(rows, w->desc.rows); ++r)
        for (int c = 0; c < std::min(cols, w->desc.cols); ++c)
            cells[static_cast<size_t>(r) * cols + c] = w->cells[static_cast<size_t>(r) * w->desc.cols + c];
    w->cells = std::move(cells);
    w->desc.row = row;
    w->desc.col = col;
    w->desc.rows = rows;
    w->desc.cols = cols;
    ++generation_;
}

void Desktop::activate_window(WindowId id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == id; });
    if (it == windows_.end()) return;
    // Moves the window to the top and keeps the order of the others: with windows 1, 2, 3 from the
    // bottom, activating 1 gives 2, 3, 1.
    if (it + 1 != windows_.end()) std::rotate(it, it + 1, windows_.end());
    give_focus(id);
    ++generation_;
}

// Columns are clipped cell by cell so that chars stays in step: with col -2 the first two
// characters are skipped and the third lands in column 0.
void Desktop::draw_cells(WindowId id, int row, int col, const uint8_t* chars, int n, uint8_t attr) {
    Window* w = find(id);
    if (!w || row < 0 || row >= w->desc.rows) return;
    for (int i = 0; i < n; ++i) {
        int c = col + i;
        if (c < 0 || c >= w->desc.cols) continue;
        w->cells[static_cast<size_t>(row) * w->desc.cols + c] = Cell{chars[i], attr};
    }
    ++generation_;
}

void Desktop::fill_cells(WindowId id, int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) {
    Window* w = find(id);
    if (!w) return;
    for (int r = std::max(row, 0); r < std::min(row + rows, w->desc.rows); ++r)
        for (int c = std::max(col, 0); c < std::min(col + cols, w->desc.cols); ++c)
            w->cells[static_cast<size_t>(r) * w->desc.cols + c] = Cell{ch, attr};
    ++generation_;
}

// A negative by moves the text up, a positive one down. The area is first clipped to the window,
// and rows that have no source inside the clipped area are filled with ch and attr.
void Desktop::scroll(WindowId id, int row, int col, int rows, int cols, int by, uint8_t ch, uint8_t attr) {
    Window* w = find(id);
    if (!w || by == 0) return;
    int r0 = std::max(row, 0), r1 = std::min(row + rows, w->desc.rows);
    int c0 = std::max(col, 0), c1 = std::min(col + cols, w->desc.cols);
    if (r0 >= r1 || c0 >= c1) return;
    auto at = [&](int r, int c) -> Cell& { return w->cells[static_cast<size_t>(r) * w->desc.cols + c]; };
    if (by < 0) {
        // Moving up works from the top row down, so that each source row is read before it is
        // overwritten. With by -1 on rows 0 to 3, rows 0 to 2 take rows 1 to 3 and row 3 is
        // filled.
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) at(r, c) = (r - by < r1) ? at(r - by, c) : Cell{ch, attr};
    } else {
        // Moving down has to start at the bottom for the same reason.
        for (int r = r1 - 1; r >= r0; --r)
            for (int c = c0; c < c1; ++c) at(r, c) = (r - by >= r0) ? at(r - by, c) : Cell{ch, attr};
    }
    ++generation_;
}

Cell Desktop::cell(WindowId id, int row, int col) const {
    const Window* w = find(id);
    if (!w || row < 0 || col < 0 || row >= w->desc.rows || col >= w->desc.cols) return Cell{};
    return w->cells[static_cast<size_t>(row) * w->desc.cols + col];
}

// Only records the request, even for a window that is not active or does not exist; caret()
// decides whether it shows.
void Desktop::set_caret(WindowId w, CaretStyle style, int row, int col) {
    caret_window_ = w;
    caret_style_ = style;
    caret_row_ = row;
    caret_col_ = col;
    ++generation_;
}

bool Desktop::caret(int* row, int* col, CaretStyle* style) const {
    if (!app_focus_ || caret_style_ == CaretStyle::Hidden || caret_window_ != active_) return false;
    // An open message box or menu takes the keys, so the window's caret is hidden meanwhile.
    if (box_ || !open_menus_.empty()) return false;
    const Window* w = find(caret_window_);
    if (!w || !visible(*w)) return false;
    if (caret_row_ < 0 || caret_col_ < 0 || caret_row_ >= w->desc.rows || caret_col_ >= w->desc.cols) return false;
    *row = kTop + w->desc.row + caret_row_;
    *col = kLeft + w->desc.col + caret_col_;
    *style = caret_style_;
    // The outputs are already written when this last test fails, so a caller must go by the result
    // and not by the values.
    return *row < rows() && *col < cols();
}

// The result is 1-based, unlike the 0-based cells used for drawing: for a window at grid row 0 and
// column 0, desktop cell (3, 1) gives row 1, column 1. A negative pointer_row_ means no position
// is known. Windows lying on top are not considered.
bool Desktop::pointer_cell(WindowId id, int* row, int* col) const {
    const Window* w = find(id);
    if (!w || pointer_row_ < 0) return false;
    int r = pointer_row_ - (kTop + w->desc.row), c = pointer_col_ - (kLeft + w->desc.col);
    if (r < 0 || c < 0 || r >= w->desc.rows || c >= w->desc.cols) return false;
    *row = r + 1;
    *col = c + 1;
    return true;
}

// ---- composing --------------------------------------------------------------------------------

void Desktop::compose_window(Screen& s, const Window& w) const {
    const WindowDesc& d = w.desc;
    int top = kTop + d.row, left = kLeft + d.col;
    int bottom = top + d.rows;   // the frame's row
    bool active = w.id == active_;
    if (d.frame != FrameStyle::None) {
        const BoxChars& b = d.frame == FrameStyle::Thin ? kSingle : kDouble;
        int ft = frame_top(w);
        put(s, ft, left - 1, b.tl, d.frame_attr);
        put(s, ft, left + d.cols, b.tr, d.frame_attr);
        put(s, bottom, left - 1, b.bl, d.frame_attr);
        put(s, bottom, left + d.cols, b.br, d.frame_attr);
        for (int c = left; c < left + d.cols; ++c) {
            put(s, ft, c, b.h, d.frame_attr);
            put(s, bottom, c, b.h, d.frame_attr);
        }
        // The sides start just under the top edge, so they also run beside the caption and the
        // menu bar.
        for (int r = ft + 1; r < bottom; ++r) {
            put(s, r, left - 1, b.v, d.frame_attr);
            put(s, r, left + d.cols, b.v, d.frame_attr);
        }
    }
    if (d.caption) {
        int r = caption_row(w);
        uint8_t attr = active ? d.title_attr : d.frame_attr;
        for (int c = left; c < left + d.cols; ++c) put(s, r, c, ' ', attr);
        // inner and start describe the room left for the title. Each box takes its own cell and
        // one blank beside it. With 20 columns and both boxes, inner is 16 and start is left + 2,
        // so a title of 6 characters begins at left + 7.
        int inner = d.cols, start = left;
        if (d.close_box && d.cols >= 3) {
            put(s, r, left, kCloseBox, attr);
            inner -= 2;
            start += 2;
        }
        if (d.frame == FrameStyle::Sizing && d.cols >= 6) {
            put(s, r, left + d.cols - 1, kMinimiseBox, attr);
            inner -= 2;
        }
        std::string title = d.title.substr(0, static_cast<size_t>(std::max(inner, 0)));
        int at = start + (inner - static_cast<int>(title.size())) / 2;
        put_text(s, r, at, title, attr, inner);
    }
    if (d.menu) {
        int r = menu_bar_row(w);
        for (int c = left; c < left + d.cols; ++c) put(s, r, c, ' ', colours.menu);
        const Menu* m = find_menu(d.menu);
        std::vector<std::pair<int, int>> spans = menu_bar_spans(w);
        // The null test covers a menu id that is no longer found: the bar then stays blank.
        // Bounding by both lists keeps the index valid for the items and their spans.
        for (size_t i = 0; m && i < m->items.size() && i < spans.size(); ++i) {
            bool open = false;
            for (const OpenMenu& om : open_menus_)
                if (om.window == w.id && om.bar_index == static_cast<int>(i)) open = true;
            uint8_t attr = open ? colours.menu_selected : (m->items[i].disabled ? colours.menu_disabled : colours.menu);
            std::string text = " " + menu_label_text(m->items[i].label) + " ";
            // Cuts the entry at the window's right edge, so a bar wider than the window does not
            // run over the frame.
            int limit = left + d.cols - spans[i].first;
            put_text(s, r, spans[i].first, text, attr, limit);
        }
    }
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c) {
            const Cell& cell = w.cells[static_cast<size_t>(r) * d.cols + c];
            put(s, top + r, left + c, cell.ch, cell.attr);
        }
    // Controls are drawn after the text area and so cover the cells beneath them, without changing
    // what the window has stored there.
    for (const Control& c : controls_) {
        if (c.window != w.id) continue;
        const ControlDesc& cd = c.desc;
        std::string label = menu_label_text(cd.label);
        std::string text;
        switch (cd.kind) {
        // Codes 16 and 17 are the triangles ► and ◄, which replace the brackets on a focused
        // button; code 7 below is the bullet of a chosen radio button.
        case ControlKind::PushButton: text = (c.focused ? "\x10 " : "[ ") + label + (c.focused ? " \x11" : " ]"); break;
        case ControlKind::DefaultPushButton: text = (c.focused ? "\x10<" : "[<") + label + (c.focused ? ">\x11" : ">]"); break;
        case ControlKind::CheckBox: text = std::string(cd.checked ? "[X] " : "[ ] ") + label; break;
        case ControlKind::RadioButton: text = std::string(cd.checked ? "(\x07) " : "( ) ") + label; break;
        }
        // A width of 0 or less means as wide as the text. Buttons are centred in a larger width,
        // others are padded on the right: "[ Ok ]" in width 10 gets 2 blanks on each side, and an
        // odd blank goes to the right.
        int width = cd.width > 0 ? cd.width : static_cast<int>(text.size());
        if (static_cast<int>(text.size()) < width) {
            int pad = width - static_cast<int>(text.size());
            text = cd.kind == ControlKind::PushButton || cd.kind == ControlKind::DefaultPushButton
                       ? std::string(pad / 2, ' ') + text + std::string(pad - pad / 2, ' ')
                       : text + std::string(pad, ' ');
        }
        uint8_t attr = cd.attr;
        // Pressed swaps foreground and background, 0x70 becoming 0x07, and wins over focused,
        // which only sets the foreground's bright bit, 0x70 becoming 0x78.
        if (c.pressed) attr = static_cast<uint8_t>((attr << 4) | (attr >> 4));
        else if (c.focused) attr = static_cast<uint8_t>(attr | 0x08);
        put_text(s, top + cd.row, left + cd.col, text, attr, std::min(width, d.cols - cd.col));
    }
}

// Later layers overwrite earlier ones, so the order matters: background, windows from bottom to
// top, the icons of minimised windows, open menus, and the message box above everything.
void Desktop::compose(Screen& out) const {
    out.resize(rows(), cols(), Cell{' ', colours.background});
    for (const Window& w : windows_)
        if (visible(w)) compose_window(out, w);
    // Minimised windows lie as their titles along the bottom row.
    int col = 0;
    for (const Window& w : windows_) {
        // A minimised window that is also hidden gets no icon.
        if (!w.minimised || !w.visible) continue;
        std::string icon = "[" + w.desc.title.substr(0, 16) + "]";
        put_text(out, rows() - 1, col, icon, colours.menu, out.cols - col);
        // One blank separates the icons: "[Notes]" takes columns 0 to 6 and the next icon starts
        // at 8.
        col += static_cast<int>(icon.size()) + 1;
    }
    compose_menus(out);
    compose_box(out);
}

// Composes a fresh screen on each call. A blank row yields an empty string and is not dropped, so
// indexes into the result are still desktop rows.
std::vector<std::string> Desktop::text_rows() const {
    Screen s;
    compose(s);
    std::vector<std::string> out;
    for (int r = 0; r < s.rows; ++r) {
        // Trimming works on the codes, before conversion, because a glyph may take up to three
        // bytes in UTF-8. Only code 32 counts as blank here; codes 0 and 255 look empty but are
        // kept.
        int end = s.cols;
        while (end > 0 && s.at(r, end - 1).ch == ' ') --end;
        std::string line;
        for (int c = 0; c < end; ++c) append_cp437_utf8(line, s.at(r, c).ch);
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace kelp::platform
