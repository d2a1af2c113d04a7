// The part of every backend that is the same: the Platform operations over the shared desktop
// and its event queue. A backend adds its clock, its wait for input (pump) and its message box,
// and shows the desktop its own way.
#pragma once

#include "ui/platform/desktop.h"
#include "ui/platform/platform.h"

namespace kelp::platform {

class DesktopPlatform : public Platform {
public:
    Desktop& desktop() { return desktop_; }
    const Desktop& desktop() const { return desktop_; }

    void set_window_proc(WindowProc proc) override { proc_ = proc; }
    bool event_pending() override { return desktop_.has_events(); }
    void post(const Event& ev) override;
    void default_handling(const Event& ev) override { desktop_.default_handling(ev); }

    int grid_rows() const override { return desktop_.grid_rows(); }
    int grid_cols() const override { return desktop_.grid_cols(); }
    bool colour() const override { return true; }
    WindowId create_window(const WindowDesc& desc) override;
    bool destroy_window(WindowId w) override;
    void show_window(WindowId w, ShowCommand how) override { desktop_.show_window(w, how); }
    void set_title(WindowId w, const std::string& title) override { desktop_.set_title(w, title); }
    void move_window(WindowId w, int row, int col, int rows, int cols) override {
        desktop_.move_window(w, row, col, rows, cols);
    }
    void activate_window(WindowId w) override;
    void draw_cells(WindowId w, int row, int col, const uint8_t* chars, int n, uint8_t attr) override {
        desktop_.draw_cells(w, row, col, chars, n, attr);
    }
    void fill_cells(WindowId w, int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) override {
        desktop_.fill_cells(w, row, col, rows, cols, ch, attr);
    }
    void scroll(WindowId w, int row, int col, int rows, int cols, int by, uint8_t ch, uint8_t attr) override {
        desktop_.scroll(w, row, col, rows, cols, by, ch, attr);
    }
    void invalidate(WindowId w) override;

    void set_caret(WindowId w, CaretStyle style, int row, int col) override { desktop_.set_caret(w, style, row, col); }
    void set_hourglass(bool on) override { desktop_.set_hourglass(on); }
    void capture_mouse(WindowId w, bool on) override { desktop_.capture_mouse(w, on); }
    bool pointer_cell(WindowId w, int* row, int* col) override { return desktop_.pointer_cell(w, row, col); }

    MenuId create_menu(const std::vector<MenuItem>& items, bool popup) override {
        return desktop_.create_menu(items, popup);
    }
    void destroy_menu(MenuId m) override { desktop_.destroy_menu(m); }
    void set_menu(WindowId w, MenuId m) override { desktop_.set_menu(w, m); }
    void popup_menu(WindowId w, MenuId m, int row, int col) override { desktop_.popup_menu(w, m, row, col); }
    ControlId create_control(WindowId w, const ControlDesc& desc) override { return desktop_.create_control(w, desc); }
    void destroy_control(ControlId c) override { desktop_.destroy_control(c); }
    void set_control_state(ControlId c, bool checked, bool pressed, bool focused) override {
        desktop_.set_control_state(c, checked, pressed, focused);
    }

    void suspend_for_child() override {}
    void resume_after_child() override {}

protected:
    // The backend's clock, in centiseconds; events are stamped with it.
    virtual uint32_t now_cs() = 0;
    // The first window opened and the last one closed (the terminal switches screens there).
    virtual void first_window_opening() {}
    virtual void last_window_closed() {}
    // A window is about to go (its cells still show).
    virtual void window_closing() {}
    // Dispatches the first queued event to the window procedure; false when none was queued.
    bool dispatch_one();

    Desktop desktop_;
    WindowProc proc_ = nullptr;
};

}  // namespace kelp::platform
