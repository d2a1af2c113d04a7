// The window system: windows and painting, text drawing, caret and cursor, the event queue,
// mouse, menus and controls, message boxes. The rest of the system sees only this interface;
// each backend (headless, terminal) implements it. The operating system's own services (clocks,
// memory, disks, programs, devices) are host::System's.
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

struct Event {
    EventKind kind = EventKind::None;
    WindowId window = 0;
    uint32_t time_cs = 0;       // arrival time, centiseconds (monotonic)
    uint16_t vkey = 0;          // virtual key
    uint8_t mods = 0;           // modifiers held at that moment
    uint8_t oem_char = 0;       // OEM (code page 437) character for Char events
    uint8_t button = 0;         // 1 left, 2 right, 3 middle
    int row = 0, col = 0;       // 1-based cell of a mouse event
    uint32_t id = 0;            // menu command or control id
    int exit_code = 0;          // ChildExit
    uint32_t child = 0;         // ChildExit: which launched program
};

using WindowProc = void (*)(const Event& ev);

enum class FrameStyle : uint8_t { None, Single, Double, Dialog };
enum class CaretStyle : uint8_t { Hidden, Underline, Block, Bar };
enum class ControlKind : uint8_t { PushButton, DefaultPushButton, CheckBox, RadioButton };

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
    int rows = 0, cols = 0;
    FrameStyle frame = FrameStyle::Single;
    MenuId menu = 0;
    bool caption = true;
    bool close_box = true;
};

struct ControlDesc {
    ControlKind kind = ControlKind::PushButton;
    std::string label;
    int row = 0, col = 0, width = 0;
    bool checked = false;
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
    // Dispatches at most one event; sleeps up to max_sleep_cs only when idle.
    // Returns true when an event was dispatched.
    virtual bool pump(uint32_t max_sleep_cs) = 0;
    virtual bool event_pending() = 0;
    virtual void post(const Event& ev) = 0;
    virtual void default_handling(const Event& ev) = 0;

    // -- the grid and host windows
    virtual int grid_rows() const = 0;
    virtual int grid_cols() const = 0;
    virtual bool colour() const = 0;
    virtual WindowId create_window(const WindowDesc& desc) = 0;
    virtual void destroy_window(WindowId w) = 0;
    virtual void show_window(WindowId w, bool show) = 0;
    virtual void set_title(WindowId w, const std::string& title) = 0;
    virtual void move_window(WindowId w, int row, int col, int rows, int cols) = 0;
    virtual void activate_window(WindowId w) = 0;
    // Draws a run of OEM cells (row, col 0-based in the text area) in one attribute.
    virtual void draw_cells(WindowId w, int row, int col, const uint8_t* chars, int n, uint8_t attr) = 0;
    virtual void fill_cells(WindowId w, int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) = 0;
    virtual void scroll(WindowId w, int row, int col, int rows, int cols, int by, uint8_t attr) = 0;
    virtual void invalidate(WindowId w) = 0;

    // -- caret, cursor, mouse
    virtual void set_caret(WindowId w, CaretStyle style, int row, int col) = 0;
    virtual void set_hourglass(bool on) = 0;
    virtual void capture_mouse(WindowId w, bool on) = 0;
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
};

// The platform of this process (set once by main; tests may install their own).
Platform& host();
void set_host(std::unique_ptr<Platform> p);
bool has_host();

}  // namespace kelp::platform
