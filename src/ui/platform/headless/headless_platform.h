// The headless backend: no terminal, a virtual clock that moves only while the interpreter
// waits or polls, message boxes on standard error answered OK. Used by every automated test and
// by batch runs.
#pragma once

#include <deque>
#include <memory>

#include "host/system.h"
#include "ui/platform/platform.h"

namespace kelp::platform {

class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform();

    const char* name() const override { return "headless"; }

    void set_window_proc(WindowProc proc) override { proc_ = proc; }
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

    void suspend_for_child() override {}
    void resume_after_child() override {}

    // The virtual clock, in centiseconds; it advances by the time the interpreter chose to wait.
    uint32_t virtual_cs() const { return virtual_cs_; }
    void advance(uint32_t cs) { virtual_cs_ += cs; }

private:
    WindowProc proc_ = nullptr;
    std::deque<Event> queue_;
    uint32_t virtual_cs_ = 0;
    uint32_t next_id_ = 0;
};

// The host services of a headless run: the real ones, but for the clock, which is the headless
// platform's virtual clock, and the system clock, which batch runs and tests never change.
class HeadlessSystem : public host::System {
public:
    explicit HeadlessSystem(const HeadlessPlatform& platform) : platform_(platform) {}
    uint32_t clock_cs() override { return platform_.virtual_cs(); }
    bool set_local_time(const host::LocalTime&) override { return false; }

private:
    const HeadlessPlatform& platform_;
};

// Installs a headless platform as the window system and its HeadlessSystem as the host services
// (a subclass of HeadlessSystem may be given instead, made from the new platform); returns the
// platform.
HeadlessPlatform& use_headless();
// Takes the platform and the host services away again (the real host services stay).
void stop_platform();

}  // namespace kelp::platform
