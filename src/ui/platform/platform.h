// The window system: windows and painting, text drawing, caret and cursor, the event queue,
// mouse, menus and controls, message boxes. The rest of the system sees only this interface;
// each backend (headless, terminal) implements it over the shared desktop (desktop.h), which
// composes what they show. The operating system's own services (clocks, memory, disks,
// programs, devices) are host::System's.
//
// The flow above the layer stays window-shaped: a window procedure is fed polled events, menus
// post command ids, buttons post control-clicked notifications.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelp::platform {

using WindowId = uint32_t;   // 0 = none
using MenuId = uint32_t;     // 0 = none
using ControlId = uint32_t;  // 0 = none

enum class EventKind : uint8_t {
    None, Create, Destroy, Size, Activate, SetFocus, KillFocus, Paint, Close, QueryOpen,
    KeyDown, KeyUp, Char, ButtonDown, ButtonUp, DoubleClick, MenuCommand, ControlClicked,
    Compacting, Quit, ChildExit,
};

enum Modifier : uint8_t { MOD_SHIFT = 0x01, MOD_CTRL = 0x02, MOD_ALT = 0x04, MOD_CAPSLOCK = 0x08 };

// Virtual keys: the numbers of the PC keyboard's keys that key-down events carry (letters and
// digits are their upper-case characters).
enum VirtualKey : uint16_t {
    KEY_CANCEL = 0x03,     // Break (with Ctrl: ctrl-break)
    KEY_BACK = 0x08, KEY_TAB = 0x09, KEY_RETURN = 0x0D,
    KEY_SHIFT = 0x10, KEY_CONTROL = 0x11, KEY_ALT = 0x12, KEY_PAUSE = 0x13, KEY_CAPSLOCK = 0x14,
    KEY_ESCAPE = 0x1B, KEY_SPACE = 0x20,
    KEY_PAGE_UP = 0x21, KEY_PAGE_DOWN = 0x22, KEY_END = 0x23, KEY_HOME = 0x24,
    KEY_LEFT = 0x25, KEY_UP = 0x26, KEY_RIGHT = 0x27, KEY_DOWN = 0x28,
    KEY_INSERT = 0x2D, KEY_DELETE = 0x2E, KEY_HELP = 0x2F,
    KEY_NUMPAD0 = 0x60, KEY_MULTIPLY = 0x6A, KEY_ADD = 0x6B, KEY_SUBTRACT = 0x6D,
    KEY_DECIMAL = 0x6E, KEY_DIVIDE = 0x6F,
    KEY_F1 = 0x70, KEY_F12 = 0x7B,
    KEY_NUMLOCK = 0x90,
    KEY_SEMICOLON = 0xBA, KEY_EQUALS = 0xBB, KEY_COMMA = 0xBC, KEY_MINUS = 0xBD, KEY_PERIOD = 0xBE,
    KEY_SLASH = 0xBF, KEY_BACKQUOTE = 0xC0, KEY_LBRACKET = 0xDB, KEY_BACKSLASH = 0xDC,
    KEY_RBRACKET = 0xDD, KEY_QUOTE = 0xDE,
};

// What a Size event reports.
enum SizeKind : uint8_t { SIZE_RESTORED = 0, SIZE_MINIMISED = 1, SIZE_MAXIMISED = 2 };

struct Event {
    EventKind kind = EventKind::None;
    WindowId window = 0;
    uint32_t time_cs = 0;       // arrival time, centiseconds (the host clock)
    uint16_t vkey = 0;          // virtual key (KeyDown, KeyUp)
    uint8_t mods = 0;           // modifiers held at that moment
    uint8_t oem_char = 0;       // code page 437 character (Char)
    uint8_t button = 0;         // 1 left, 2 right, 3 middle
    uint8_t size = 0;           // SizeKind (Size)
    int row = 0, col = 0;       // mouse: 1-based cell of the text area (0 outside); paint: 0-based
    int rows = 0, cols = 0;     // paint: the rectangle's size in cells
    uint32_t id = 0;            // menu command or control id
    int exit_code = 0;          // ChildExit
    uint32_t child = 0;         // ChildExit: which launched program
};

using WindowProc = void (*)(const Event& ev);

// How a host window is framed: a sizing frame, a thin frame (pop-ups with a caption), a dialog
// frame (pop-ups without), or none.
enum class FrameStyle : uint8_t { None, Sizing, Thin, Dialog };
enum class CaretStyle : uint8_t { Hidden, Underline, Block, Bar };
enum class ControlKind : uint8_t { PushButton, DefaultPushButton, CheckBox, RadioButton };
enum class ShowCommand : uint8_t { Hide, Show, Minimise, Restore };

struct MenuItem {
    std::string label;          // with '&' before the mnemonic; empty = separator
    std::string shortcut;       // right-aligned text
    uint32_t command = 0;
    MenuId submenu = 0;
    bool checked = false;
    bool disabled = false;
};

struct WindowDesc {
    std::string title;
    int row = 0, col = 0;       // grid position of the text area (0-based)
    int rows = 0, cols = 0;     // the text area in cells (its message line included)
    FrameStyle frame = FrameStyle::Sizing;
    MenuId menu = 0;            // its menu bar
    bool caption = true;
    bool close_box = true;      // shown in the caption
    uint8_t attr = 0x07;        // the text area before anything is drawn
    uint8_t frame_attr = 0x07;  // frame and an inactive caption
    uint8_t title_attr = 0x70;  // the caption of the active window
};

struct ControlDesc {
    ControlKind kind = ControlKind::PushButton;
    std::string label;          // with '&' before the mnemonic
    int row = 0, col = 0, width = 0;   // 0-based cell of the text area; width 0 = the label's
    bool checked = false;
    uint32_t id = 0;            // reported by ControlClicked (0: the control's own id)
    uint8_t attr = 0x70;
};

enum class MessageBoxKind : uint8_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageBoxIcon : uint8_t { None, Exclamation, Question, Information, Stop };
enum class MessageBoxAnswer : uint8_t { Ok, Cancel, Yes, No };

class Platform {
public:
    virtual ~Platform() = default;

    virtual const char* name() const = 0;

    // -- event queue
    virtual void set_window_proc(WindowProc proc) = 0;
    // Dispatches at most one event; returns true when one was dispatched. With none queued it
    // sleeps up to max_sleep_cs for input. `waiting`: the caller waits for input and has none
    // pending (a key wait or a pause); only then does a scripted backend deliver its input.
    virtual bool pump(uint32_t max_sleep_cs, bool waiting) = 0;
    virtual bool event_pending() = 0;
    virtual void post(const Event& ev) = 0;
    // What happens to an event the window procedure leaves: Alt+mnemonic and F10 open the menu
    // bar, Alt-F4 closes the window.
    virtual void default_handling(const Event& ev) = 0;
    // The backend gave the run up: a scripted run whose script ended while the program kept
    // waiting. The waits end the run when they see it.
    virtual bool abandoned() const { return false; }
    // The backend answers message boxes by itself, nobody being there to read them (a headless
    // run without a key script): message boxes and the box of an unhandled error go to it, not
    // to a window.
    virtual bool answers_boxes_itself() const { return false; }

    // -- the grid and host windows
    virtual int grid_rows() const = 0;
    virtual int grid_cols() const = 0;
    virtual bool colour() const = 0;
    // 0 when the window cannot be made.
    virtual WindowId create_window(const WindowDesc& desc) = 0;
    // False when there is no such window.
    virtual bool destroy_window(WindowId w) = 0;
    virtual void show_window(WindowId w, ShowCommand how) = 0;
    virtual void set_title(WindowId w, const std::string& title) = 0;
    virtual void move_window(WindowId w, int row, int col, int rows, int cols) = 0;
    // Brings the window to the top and gives it the keyboard.
    virtual void activate_window(WindowId w) = 0;
    // Draws a run of code page 437 cells (row, col 0-based in the text area) in one attribute.
    virtual void draw_cells(WindowId w, int row, int col, const uint8_t* chars, int n, uint8_t attr) = 0;
    virtual void fill_cells(WindowId w, int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) = 0;
    // Moves the rectangle's cells by `by` rows (negative: up); the rows left open take ch in attr.
    virtual void scroll(WindowId w, int row, int col, int rows, int cols, int by, uint8_t ch, uint8_t attr) = 0;
    // Asks for a Paint event of the whole text area.
    virtual void invalidate(WindowId w) = 0;

    // -- caret, cursor, mouse
    virtual void set_caret(WindowId w, CaretStyle style, int row, int col) = 0;
    virtual void set_hourglass(bool on) = 0;
    virtual void capture_mouse(WindowId w, bool on) = 0;
    // The 1-based cell of the window's text area under the pointer, counted on past its edges
    // when the pointer is outside (0 and below above or left of it); false when outside, and
    // *row and *col untouched while the pointer's place is not known.
    virtual bool pointer_cell(WindowId w, int* row, int* col) = 0;

    // -- menus and controls
    virtual MenuId create_menu(const std::vector<MenuItem>& items, bool popup) = 0;
    virtual void destroy_menu(MenuId m) = 0;
    virtual void set_menu(WindowId w, MenuId m) = 0;
    virtual void popup_menu(WindowId w, MenuId m, int row, int col) = 0;
    virtual ControlId create_control(WindowId w, const ControlDesc& desc) = 0;
    virtual void destroy_control(ControlId c) = 0;
    virtual void set_control_state(ControlId c, bool checked, bool pressed, bool focused) = 0;

    // -- message box (modal)
    virtual MessageBoxAnswer message_box(const std::string& title, const std::string& text,
                                         MessageBoxKind kind, MessageBoxIcon icon) = 0;

    // -- programs
    // Ends raw terminal state around a child that uses the terminal, and restores it.
    virtual void suspend_for_child() = 0;
    virtual void resume_after_child() = 0;
    // Between the two: the prompt shown on the screen the child wrote to (a terminal's normal
    // screen), and a key waited for there. False when the children of this backend have no
    // screen of their own (the caller pauses in its windows).
    virtual bool pause_on_child_screen(const std::string& /*prompt*/) { return false; }
};

// The platform of this process (set once by main; tests may install their own).
Platform& host();
void set_host(std::unique_ptr<Platform> p);
bool has_host();

}  // namespace kelp::platform
