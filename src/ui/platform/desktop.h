// The desktop that every backend shows: the host windows in z-order with their decorations
// (frame, caption with its close box, menu bar), the open drop-down menus, the controls and the
// modal message box, composed into one screen of cells. It also routes input: keys go to the
// active window or to the open menu, mouse presses are hit-tested against close boxes, menu
// bars, controls and text areas. Backends are thin drivers over it, so what the headless
// backend snapshots is exactly what the terminal shows.
//
// Geometry: the grid holds the windows' text areas; the decorations go around them, outside
// the grid, so the desktop is the grid plus 3 rows above (frame, caption, menu bar), 1 below
// and 1 column at each side. A window at grid row 0 therefore shows whole.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/platform/platform.h"

namespace kelp::platform {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell& o) const { return ch == o.ch && attr == o.attr; }
};

struct Screen {
    int rows = 0, cols = 0;
    std::vector<Cell> cells;
    void resize(int r, int c, Cell fill = Cell{}) {
        rows = r;
        cols = c;
        cells.assign(static_cast<size_t>(r) * c, fill);
    }
    Cell& at(int r, int c) { return cells[static_cast<size_t>(r) * cols + c]; }
    const Cell& at(int r, int c) const { return cells[static_cast<size_t>(r) * cols + c]; }
};

// Colours of the desktop's own parts.
struct DesktopColours {
    uint8_t background = 0x00;
    uint8_t menu = 0x70, menu_selected = 0x0F, menu_disabled = 0x78;
    uint8_t box = 0x70, box_title = 0x1F, box_button = 0x70, box_button_focused = 0x1F;
};

enum class MouseAction : uint8_t { Press, Release, Drag };

class Desktop {
public:
    static constexpr int kTop = 3, kBottom = 1, kLeft = 1, kRight = 1;
    // Two presses of a button on one cell within this time are a double click.
    static constexpr uint32_t kDoubleClickCs = 40;

    Desktop();

    void set_grid(int rows, int cols);
    int grid_rows() const { return grid_rows_; }
    int grid_cols() const { return grid_cols_; }
    int rows() const { return grid_rows_ + kTop + kBottom; }
    int cols() const { return grid_cols_ + kLeft + kRight; }
    DesktopColours colours;

    // ---- events the desktop makes (input routed to windows, create, paint, focus) --------------
    // The backend's queue: post() appends and raises the attention word.
    void post(const Event& ev);
    bool take(Event* ev);
    bool has_events() const { return !events_.empty(); }
    void set_clock(uint32_t now_cs) { now_ = now_cs; }

    // ---- windows -----------------------------------------------------------------------------
    WindowId create_window(const WindowDesc& d);
    bool destroy_window(WindowId w);
    bool exists(WindowId w) const { return find(w) != nullptr; }
    void show_window(WindowId w, ShowCommand how);
    void set_title(WindowId w, const std::string& title);
    void move_window(WindowId w, int row, int col, int rows, int cols);
    void activate_window(WindowId w);
    WindowId active() const { return active_; }
    size_t window_count() const { return windows_.size(); }
    // The windows from the bottom of the z-order to the top.
    std::vector<WindowId> z_order() const;
    void draw_cells(WindowId w, int row, int col, const uint8_t* chars, int n, uint8_t attr);
    void fill_cells(WindowId w, int row, int col, int rows, int cols, uint8_t ch, uint8_t attr);
    void scroll(WindowId w, int row, int col, int rows, int cols, int by, uint8_t ch, uint8_t attr);
    // A cell of a window's text area as drawn (tests).
    Cell cell(WindowId w, int row, int col) const;

    // The application's keyboard focus (a terminal reports it): the active window gets
    // set-focus or kill-focus.
    void set_app_focus(bool on);
    bool app_focus() const { return app_focus_; }

    // ---- caret and pointer ------------------------------------------------------------------------
    void set_caret(WindowId w, CaretStyle style, int row, int col);
    // Where the caret shows on the desktop; false when it does not show.
    bool caret(int* row, int* col, CaretStyle* style) const;
    bool pointer_cell(WindowId w, int* row, int* col) const;
    void capture_mouse(WindowId w, bool on) { capture_ = on ? w : 0; }
    void set_hourglass(bool on) { hourglass_ = on; }
    bool hourglass() const { return hourglass_; }

    // ---- menus and controls -------------------------------------------------------------------
    MenuId create_menu(const std::vector<MenuItem>& items, bool popup);
    void destroy_menu(MenuId m);
    void set_menu(WindowId w, MenuId m);
    void popup_menu(WindowId w, MenuId m, int row, int col);
    bool menu_open() const { return !open_menus_.empty(); }
    // Opens the drop-down of the window's menu bar entry whose mnemonic is `letter`; false when
    // there is none.
    bool open_menu_by_mnemonic(WindowId w, uint8_t letter);
    void close_menus() { open_menus_.clear(); ++generation_; }
    // Desktop cells a scripted click aims at: window w's push button labelled `label`, its menu
    // bar entry `menu`, the entry `entry` of the innermost open drop-down (labels compared
    // without '&', surrounding spaces and case); false when there is none.
    bool control_cell(WindowId w, const std::string& label, int* row, int* col) const;
    bool menu_bar_cell(WindowId w, const std::string& menu, int* row, int* col) const;
    bool open_entry_cell(const std::string& entry, int* row, int* col) const;
    ControlId create_control(WindowId w, const ControlDesc& d);
    void destroy_control(ControlId c);
    void set_control_state(ControlId c, bool checked, bool pressed, bool focused);

    // ---- the modal message box ------------------------------------------------------------------
    void open_message_box(const std::string& title, const std::string& text, MessageBoxKind kind);
    bool message_box_open() const { return box_.has_value(); }
    // The answer once the user gave one (then the box is closed).
    std::optional<MessageBoxAnswer> message_box_answer();
    void close_message_box() {
        box_.reset();
        ++generation_;
    }

    // ---- input from the backend ---------------------------------------------------------------
    // A keystroke's key-down and character events (window 0): to the open message box or
    // menu, else to the active window.
    void key(Event ev);
    // A mouse action at a desktop cell (0-based).
    void mouse(MouseAction a, int button, int row, int col, uint8_t mods);
    // What the window procedure left of an event.
    void default_handling(const Event& ev);

    // ---- composing ----------------------------------------------------------------------------
    // Every change to what the desktop shows counts up.
    uint64_t generation() const { return generation_; }
    void compose(Screen& out) const;
    // The composed screen as text: one UTF-8 line per row, trailing spaces removed.
    std::vector<std::string> text_rows() const;

    // Where a window's text area starts on the desktop.
    int text_top(WindowId w) const;
    int text_left(WindowId w) const;

private:
    struct Window {
        WindowId id = 0;
        WindowDesc desc;
        std::vector<Cell> cells;
        bool visible = true;
        bool minimised = false;
    };
    struct Menu {
        MenuId id = 0;
        std::vector<MenuItem> items;
        bool popup = false;
    };
    struct Control {
        ControlId id = 0;
        WindowId window = 0;
        ControlDesc desc;
        bool pressed = false, focused = false;
    };
    struct OpenMenu {
        MenuId menu = 0;
        WindowId window = 0;
        int row = 0, col = 0;     // desktop cell of the box's top-left corner
        int selected = -1;
        int bar_index = -1;       // which menu bar entry opened it (-1: popup or submenu)
    };
    struct Box {
        std::string title;
        std::vector<std::string> lines;
        std::vector<MessageBoxAnswer> buttons;
        int focused = 0;
        std::optional<MessageBoxAnswer> answer;
    };
    // Where something lies on the desktop.
    struct Hit {
        enum Part : uint8_t {
            Nothing, CloseBox, MinimiseBox, Caption, MenuBar, Frame, Text, ControlHit, MenuEntry, Icon, BoxButton
        } part = Nothing;
        WindowId window = 0;
        int row = 0, col = 0;     // text area cell (Text), menu bar entry (MenuBar), entry (MenuEntry)
        ControlId control = 0;
        int level = 0;            // which open menu (MenuEntry)
    };

    Window* find(WindowId w);
    const Window* find(WindowId w) const;
    const Menu* find_menu(MenuId m) const;
    int caption_row(const Window& w) const;    // -1 when none
    int menu_bar_row(const Window& w) const;   // -1 when none
    int frame_top(const Window& w) const;
    bool visible(const Window& w) const { return w.visible && !w.minimised; }
    const Window* top_visible() const;
    void give_focus(WindowId to);

    void compose_window(Screen& s, const Window& w) const;
    void compose_menus(Screen& s) const;
    void compose_box(Screen& s) const;
    void box_geometry(int* top, int* left, int* rows, int* cols) const;
    std::vector<std::pair<int, int>> box_button_spans(int left, int cols) const;
    std::vector<std::pair<int, int>> menu_bar_spans(const Window& w) const;  // desktop columns
    void menu_box_size(const Menu& m, int* rows, int* cols) const;

    Hit hit(int row, int col) const;
    void open_bar_menu(const Window& w, int index);
    void menu_key(const Event& ev);
    void choose(int level, int entry);
    bool box_key(const Event& ev);   // true when the key was one the box acts on

    int grid_rows_ = 25, grid_cols_ = 80;
    std::vector<Window> windows_;      // bottom to top
    std::vector<Menu> menus_;
    std::vector<Control> controls_;
    std::vector<OpenMenu> open_menus_;
    std::optional<Box> box_;
    std::deque<Event> events_;
    uint32_t next_id_ = 0;
    WindowId active_ = 0;
    bool app_focus_ = true;
    WindowId caret_window_ = 0;
    CaretStyle caret_style_ = CaretStyle::Hidden;
    int caret_row_ = 0, caret_col_ = 0;
    WindowId capture_ = 0;
    bool hourglass_ = false;
    int pointer_row_ = -1, pointer_col_ = -1;
    // The last press, for double clicks.
    int last_button_ = 0, last_row_ = -1, last_col_ = -1;
    uint32_t last_press_ = 0;
    bool last_was_double_ = false;
    bool swallow_char_ = false;   // the rest of a keystroke the desktop took
    uint32_t now_ = 0;
    uint64_t generation_ = 1;
};

// A menu label without its '&' marks ("&&" is one '&'), and the mnemonic letter (upper case, 0
// when none).
std::string menu_label_text(const std::string& label, uint8_t* mnemonic = nullptr);

}  // namespace kelp::platform
