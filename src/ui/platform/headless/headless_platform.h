// The headless backend: no terminal, a virtual clock that moves only while the interpreter
// waits or polls, message boxes on standard error answered OK. Used by every automated test and
// by batch runs.
#pragma once

#include <deque>

#include "ui/platform/platform.h"

namespace kelp::platform {

// Painting, caret, menu and control calls are accepted and do nothing, so the window-shaped flow
// above runs unchanged; what a caller can observe is the event queue, the virtual clock and the
// ids handed out.
class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform();

    const char* name() const override { return "headless"; }
    std::string program_path() const override;
    uint32_t free_memory_kb() const override;
    std::string os_version() const override;
    DiskSpace disk_space(const std::string& host_dir) const override;

    // Starts at 0 and is independent of time_of_day_cs, which follows the real clock, so the two
    // must not be compared.
    uint32_t clock_cs() override { return virtual_cs_; }
    uint32_t time_of_day_cs() override;
    // Batch runs and tests never change the host's clock: setting it is refused.
    bool set_local_time(const LocalTime&) override { return false; }

    void set_window_proc(WindowProc proc) override { proc_ = proc; }
    // Never sleeps. An empty queue adds max_sleep_cs to the clock and returns false, so waiting 50
    // in steps of 10 takes five empty pumps; dispatching an event leaves the clock where it is.
    bool pump(uint32_t max_sleep_cs) override;
    bool event_pending() override { return !queue_.empty(); }
    void post(const Event& ev) override;
    void default_handling(const Event& ev) override;

    int grid_rows() const override { return 25; }
    int grid_cols() const override { return 80; }
    bool colour() const override { return true; }
    WindowId create_window(const WindowDesc& desc) override;
    void destroy_window(WindowId w) override;
    void show_window(WindowId, bool) override {}
    void set_title(WindowId, const std::string&) override {}
    void move_window(WindowId, int, int, int, int) override {}
    void activate_window(WindowId) override {}
    void draw_cells(WindowId, int, int, const uint8_t*, int, uint8_t) override {}
    void fill_cells(WindowId, int, int, int, int, uint8_t, uint8_t) override {}
    void scroll(WindowId, int, int, int, int, int, uint8_t) override {}
    void invalidate(WindowId) override {}

    void set_caret(WindowId, CaretStyle, int, int) override {}
    void set_hourglass(bool) override {}
    void capture_mouse(WindowId, bool) override {}
    // The row and column are left unwritten, so the result must be tested before they are read.
    bool pointer_cell(WindowId, int*, int*) override { return false; }

    MenuId create_menu(const std::vector<MenuItem>&, bool) override { return ++next_id_; }
    void destroy_menu(MenuId) override {}
    void set_menu(WindowId, MenuId) override {}
    void popup_menu(WindowId, MenuId, int, int) override {}
    ControlId create_control(WindowId, const ControlDesc&) override { return ++next_id_; }
    void destroy_control(ControlId) override {}
    void set_control_state(ControlId, bool, bool, bool) override {}

    MessageBoxAnswer message_box(const std::string& title, const std::string& text, MessageBoxKind kind,
                                 MessageBoxIcon icon) override;

    uint32_t launch(const std::string& command, bool wait_for_exit, std::string* error) override;
    void suspend_for_child() override {}
    void resume_after_child() override {}

    std::vector<std::string> printers() const override { return {}; }
    DeviceStatus device_write(const std::string& device, const char* data, size_t n) override;

    void tone(int, int) override {}

    // The virtual clock advances by the time the interpreter chose to wait.
    void advance(uint32_t cs) { virtual_cs_ += cs; }

private:
    // While this is null, pump passes events to default_handling, which discards them.
    WindowProc proc_ = nullptr;
    std::deque<Event> queue_;
    // Unsigned, so it wraps to 0 after 4,294,967,295; compare times by their difference.
    uint32_t virtual_cs_ = 0;
    // One counter serves windows, menus and controls: a window made first gets 1 and a menu made
    // next gets 2. It is incremented before use because 0 means none, and destroying something
    // does not free its id.
    uint32_t next_id_ = 0;
};

}  // namespace kelp::platform
