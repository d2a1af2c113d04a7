// The platform layer: every service the interpreter takes from its host (windows and painting,
// text drawing, caret and cursor, the event queue, mouse, menus and controls, message boxes,
// programs, printers and devices, sound, memory, clock). The rest of the system sees only this
// interface; each backend (headless, terminal) implements it.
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

struct DiskSpace {
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
    bool ok = false;
};

// A local calendar date and clock time (month 1..12, day 1..31, hour 0..23).
struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

enum class DeviceStatus : uint8_t { Ok, TimedOut, OutOfPaper, Error };

class Platform {
public:
    virtual ~Platform() = default;

    virtual const char* name() const = 0;

    // -- the program and its environment
    virtual std::string program_path() const = 0;           // full path of the executable
    virtual uint32_t free_memory_kb() const = 0;            // capped at 65,535
    virtual std::string os_version() const = 0;            // "major.minor"
    virtual DiskSpace disk_space(const std::string& host_dir) const = 0;

    // -- clock
    virtual uint32_t clock_cs() = 0;                        // monotonic centiseconds
    virtual uint32_t time_of_day_cs() = 0;                  // centiseconds since midnight
    // Sets the system clock to a local date and time (hundredths 0). False when it is not a real
    // date and time or the system refuses (setting the clock needs privileges). By default the
    // host's clock is set.
    virtual bool set_local_time(const LocalTime& t);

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
    // Starts a command through the shell. Detached: returns a non-zero id, 0 on failure.
    // Waited: a ChildExit event is posted when it ends; the window keeps being painted.
    virtual uint32_t launch(const std::string& command, bool wait_for_exit, std::string* error) = 0;
    // Ends raw terminal state around a child that uses the terminal, and restores it.
    virtual void suspend_for_child() = 0;
    virtual void resume_after_child() = 0;

    // -- printers and devices
    virtual std::vector<std::string> printers() const = 0;
    virtual DeviceStatus device_write(const std::string& device, const char* data, size_t n) = 0;

    // -- sound
    virtual void tone(int frequency_hz, int duration_cs) = 0;
};

// The platform of this process (set once by main; tests may install their own).
Platform& host();
void set_host(std::unique_ptr<Platform> p);
bool has_host();

// Free memory as the host reports it, capped so 16-bit kilobyte figures hold.
constexpr uint32_t kFreeMemoryCapKb = 65535;

}  // namespace kelp::platform
