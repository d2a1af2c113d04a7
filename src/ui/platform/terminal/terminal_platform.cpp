/*
 * Connects the shared desktop to a real terminal. Drawing calls change the desktop's cells and
 * raise attention; service() later renders them, waits for input, decodes it and routes it back
 * into the desktop, whose events pump() dispatches. event_pending() and message_box() run through
 * the same service(). Three flags steer it: shown_ allows drawing, child_ hands the terminal to
 * another program, and gone_ ends reading once input has closed.
 */
#include "ui/platform/terminal/terminal_platform.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/attention.h"
#include "host/system.h"
#include "ui/platform/terminal/tty.h"

namespace kelp::platform {

namespace {

// In centiseconds, the unit of now_cs().
constexpr uint32_t kRenderGapCs = 2;   // frames at most this often while a program draws

bool truecolor_terminal() {
    const char* c = std::getenv("COLORTERM");
    return c && (std::strstr(c, "truecolor") || std::strstr(c, "24bit"));
}

}  // namespace

// The grid is fixed here from the size at start; service() takes later sizes into rows_ and cols_,
// which change the part shown and not the grid.
TerminalPlatform::TerminalPlatform() : input_(std::getenv("TERM")) {
    renderer_.set_truecolor(truecolor_terminal());
    tty::size(&rows_, &cols_);
    int gr = 25, gc = 80;
    grid_for(rows_, cols_, &gr, &gc);
    desktop_.set_grid(gr, gc);
}

TerminalPlatform::~TerminalPlatform() { tty::close(); }

// The minimum applies to the grid without its decorations. If these took 2 columns, a terminal 100
// wide would give 98 columns, and one 80 wide would still give 80 and show only part of the
// desktop.
void TerminalPlatform::grid_for(int rows, int cols, int* grid_rows, int* grid_cols) {
    int extra_rows = Desktop::kTop + Desktop::kBottom, extra_cols = Desktop::kLeft + Desktop::kRight;
    *grid_cols = std::max(80, cols - extra_cols);
    // Too narrow a terminal keeps a row for the line that says so.
    bool narrow = cols - extra_cols < 80;
    *grid_rows = std::max(25, rows - extra_rows - (narrow ? 1 : 0));
}

uint32_t TerminalPlatform::now_cs() { return host::system().clock_cs(); }

// Does nothing when already shown, since message_box() may have entered the screen before any
// window. The screen just entered holds none of our cells, so the next frame must be whole.
void TerminalPlatform::first_window_opening() {
    if (shown_) return;
    tty::enter();
    shown_ = true;
    renderer_.invalidate();
}

void TerminalPlatform::last_window_closed() {
    if (!shown_) return;
    tty::leave();
    shown_ = false;
}

// Writes nothing to the terminal, so many drawing calls can end up in one frame.
void TerminalPlatform::changed() {
    // The next line boundary (or wait) draws it.
    host::raise_attention(host::ATTN_EVENTS);
}

void TerminalPlatform::draw_cells(WindowId w, int row, int col, const uint8_t* chars, int n, uint8_t attr) {
    DesktopPlatform::draw_cells(w, row, col, chars, n, attr);
    changed();
}

void TerminalPlatform::fill_cells(WindowId w, int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) {
    DesktopPlatform::fill_cells(w, row, col, rows, cols, ch, attr);
    changed();
}

void TerminalPlatform::scroll(WindowId w, int row, int col, int rows, int cols, int by, uint8_t ch, uint8_t attr) {
    DesktopPlatform::scroll(w, row, col, rows, cols, by, ch, attr);
    changed();
}

void TerminalPlatform::set_caret(WindowId w, CaretStyle style, int row, int col) {
    DesktopPlatform::set_caret(w, style, row, col);
    changed();
}

// off_row and off_col are read as well as written: they carry the scroll position from one frame
// to the next, so the view moves only when its target leaves it.
void TerminalPlatform::view_of(const Desktop& d, int rows, int cols, int* off_row, int* off_col, Screen* view,
                               bool* caret, int* caret_row, int* caret_col, CaretStyle* style) {
    Screen full;
    d.compose(full);
    int cr = 0, cc = 0;
    CaretStyle cs = CaretStyle::Hidden;
    bool has_caret = d.caret(&cr, &cc, &cs);
    bool small = full.rows > rows || full.cols > cols;
    int view_rows = small && rows > 1 ? rows - 1 : rows;   // the last row says what is needed
    // The part shown follows the caret (else the active window's corner).
    int target_r = has_caret ? cr : (d.active() ? d.text_top(d.active()) : 0);
    int target_c = has_caret ? cc : (d.active() ? d.text_left(d.active()) - 1 : 0);
    auto follow = [](int off, int target, int size, int total) {
        if (total <= size) return 0;
        if (target < off) off = std::max(target - 1, 0);
        if (target >= off + size) off = target - size + 2;
        return std::clamp(off, 0, total - size);
    };
    *off_row = follow(*off_row, target_r, view_rows, full.rows);
    *off_col = follow(*off_col, target_c, cols, full.cols);
    // Cells the desktop does not reach keep this background when the terminal is larger.
    view->resize(rows, cols, Cell{' ', d.colours.background});
    for (int r = 0; r < view_rows && r + *off_row < full.rows; ++r)
        for (int c = 0; c < cols && c + *off_col < full.cols; ++c) view->at(r, c) = full.at(r + *off_row, c + *off_col);
    if (small) {
        std::string note = " This terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
                           "; Kelp needs " + std::to_string(full.cols) + " x " + std::to_string(full.rows) + " ";
        for (int c = 0; c < cols; ++c)
            view->at(rows - 1, c) = Cell{static_cast<uint8_t>(c < static_cast<int>(note.size()) ? note[c] : ' '), 0x70};
    }
    *caret = has_caret && cr - *off_row >= 0 && cr - *off_row < view_rows && cc - *off_col >= 0 && cc - *off_col < cols;
    *caret_row = cr - *off_row;
    *caret_col = cc - *off_col;
    *style = cs;
}

// Without force, an unchanged generation means nothing to do. A new terminal size or an
// invalidated renderer does not change the generation, so those callers must force.
void TerminalPlatform::render(bool force) {
    if (!shown_) return;
    if (!force && desktop_.generation() == drawn_generation_) return;
    Screen view;
    bool caret = false;
    int cr = 0, cc = 0;
    CaretStyle style = CaretStyle::Hidden;
    // Also updates the offsets that route() uses to place mouse events.
    view_of(desktop_, rows_, cols_, &off_row_, &off_col_, &view, &caret, &cr, &cc, &style);
    tty::write_all(renderer_.frame(view, caret, cr, cc, style, desktop_.hourglass()));
    drawn_generation_ = desktop_.generation();
    last_render_cs_ = now_cs();
}

// The desktop's clock is set first so that the event is handled at the current time.
void TerminalPlatform::route(const InputEvent& e) {
    desktop_.set_clock(now_cs());
    switch (e.kind) {
    case InputEvent::Key:
    case InputEvent::Paste:
        for (const Event& ev : keystroke_events(e.key)) desktop_.key(ev);
        break;
    case InputEvent::Mouse:
        // The mouse reports a cell of the view: row 3 with an offset of 5 is desktop row 8.
        desktop_.mouse(e.action, e.button, e.row + off_row_, e.col + off_col_, e.mods);
        break;
    case InputEvent::FocusIn: desktop_.set_app_focus(true); break;
    case InputEvent::FocusOut: desktop_.set_app_focus(false); break;
    }
}

void TerminalPlatform::service(int timeout_ms) {
    // Cleared before the work, so that attention raised during it is kept for the next call.
    host::clear_attention(host::ATTN_EVENTS);
    if (child_) {
        // The terminal is the child's: only a new size is taken (drawn once the child is done).
        pollfd wake{tty::wake_fd(), POLLIN, 0};
        // With no wake descriptor the count is 0 and poll only sleeps for the timeout.
        if (::poll(&wake, tty::wake_fd() >= 0 ? 1 : 0, timeout_ms) > 0) {
            char drain[64];
            // Ends only when read returns no data, so the wake descriptor must be non-blocking.
            while (::read(tty::wake_fd(), drain, sizeof drain) > 0) {}
            if (tty::take_resized()) tty::size(&rows_, &cols_);
            // The request is dropped, as resume_after_child() redraws everything.
            tty::take_redraw();
        }
        return;
    }
    if (tty::take_resized()) {
        tty::size(&rows_, &cols_);
        renderer_.invalidate();
        render(true);
    }
    if (tty::take_redraw()) {
        renderer_.invalidate();
        render(true);
    }
    // Draw what changed before sleeping; while a program draws, at most every few centiseconds.
    if (shown_ && desktop_.generation() != drawn_generation_) {
        // A caller about to sleep gets its frame at once. Otherwise a frame that comes too soon is
        // put off, and attention is raised again so that it is not forgotten.
        if (timeout_ms > 0 || now_cs() - last_render_cs_ >= kRenderGapCs) render(false);
        else host::raise_attention(host::ATTN_EVENTS);
    }
    if (gone_) return;
    if (partial_) {
        // Shortens the sleep to what is left of the escape wait: 3 centiseconds after the start,
        // 50 - 30 = 20 ms. It never exceeds the caller's timeout.
        int left = input_.wait_ms() - static_cast<int>((now_cs() - partial_since_cs_) * 10);
        timeout_ms = std::clamp(left, 0, std::max(timeout_ms, 0));
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {tty::wake_fd(), POLLIN, 0}};
    int n = ::poll(fds, tty::wake_fd() >= 0 ? 2 : 1, timeout_ms);
    // An interrupted poll goes on, so a waiting sequence can still be decoded below.
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (::read(tty::wake_fd(), drain, sizeof drain) > 0) {}
        if (tty::take_resized()) {
            tty::size(&rows_, &cols_);
            renderer_.invalidate();
        }
        if (tty::take_redraw()) renderer_.invalidate();
        render(true);
    }
    bool fed = false;
    // Hang-up and error are included so that read can report the end of input.
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        ssize_t k = ::read(STDIN_FILENO, buf, sizeof buf);
        if (k > 0) {
            input_.feed(buf, static_cast<size_t>(k));
            fed = true;
        } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
            gone_ = true;   // the terminal went away
            return;
        }
    }
    // A waiting sequence is forced only when this pass brought no bytes and its time is up; new
    // bytes might still complete it.
    bool force = partial_ && !fed && (now_cs() - partial_since_cs_) * 10 >= static_cast<uint32_t>(input_.wait_ms());
    std::vector<InputEvent> events;
    bool still = input_.decode(events, force);
    // The time is taken only when the wait begins, so the clock is not restarted while input stays
    // incomplete.
    if (still && !partial_) partial_since_cs_ = now_cs();
    partial_ = still;
    for (const InputEvent& e : events) route(e);
    if (shown_ && desktop_.generation() != drawn_generation_ && timeout_ms > 0) render(false);
}

// Looks at the queue first, then reads input without sleeping.
bool TerminalPlatform::event_pending() {
    if (desktop_.has_events()) return true;
    service(0);
    return desktop_.has_events();
}

// Dispatches at most one event per call and waits only if none was ready. Centiseconds become
// milliseconds: 25 gives 250.
bool TerminalPlatform::pump(uint32_t max_sleep_cs, bool) {
    desktop_.set_clock(now_cs());
    if (dispatch_one()) return true;
    service(static_cast<int>(max_sleep_cs) * 10);
    return dispatch_one();
}

MessageBoxAnswer TerminalPlatform::message_box(const std::string& title, const std::string& text, MessageBoxKind kind,
                                               MessageBoxIcon) {
    bool was_shown = shown_;
    if (!shown_) first_window_opening();
    desktop_.open_message_box(title, text, kind);
    std::optional<MessageBoxAnswer> answer;
    // Runs its own loop until the desktop has an answer. Loss of the terminal ends it too, as no
    // answer could then arrive; the box is closed and the result is Ok.
    while (!answer && !gone_) {
        service(100);
        answer = desktop_.message_box_answer();
    }
    if (!answer) desktop_.close_message_box();
    render(true);
    // Leaves the screen only if this call entered it and no window has opened meanwhile.
    if (!was_shown && desktop_.window_count() == 0) last_window_closed();
    return answer.value_or(MessageBoxAnswer::Ok);
}

// shown_ stays as it is, which tells resume_after_child() whether to take the screen back.
void TerminalPlatform::suspend_for_child() {
    child_ = true;
    if (shown_) tty::leave();
}

void TerminalPlatform::resume_after_child() {
    child_ = false;
    if (shown_) {
        tty::enter();
        renderer_.invalidate();
        render(true);
    }
}

bool TerminalPlatform::pause_on_child_screen(const std::string& prompt) {
    if (!child_ || gone_) return false;
    tty::pause_for_key(prompt);
    return true;
}

// The terminal is opened first because the platform's constructor asks for its size. On failure no
// host is installed.
bool use_terminal(std::string* error) {
    if (!tty::open(error)) return false;
    set_host(std::make_unique<TerminalPlatform>());
    host::set_system(nullptr);
    return true;
}

}  // namespace kelp::platform
