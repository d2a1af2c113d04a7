/*
 * Plays a key script into the shared desktop on a virtual clock. A pump() call dispatches at most
 * one queued event; when the queue is empty and the caller waits, it works through the script,
 * with pos_ as the next entry, due_ as the earliest time it may go out and idle_cs_ as the waiting
 * since the last event. deliver() turns an entry into key and mouse calls on the desktop. Once the
 * script is used up, pump() takes the final snapshot, sends a Close event and at last gives up.
 */
#include "ui/platform/headless/headless_platform.h"

#include <algorithm>

#include "host/attention.h"
#include "host/diagnostics.h"

namespace kelp::platform {

HeadlessPlatform::HeadlessPlatform() = default;

HeadlessPlatform::~HeadlessPlatform() {
    if (screen_) std::fclose(screen_);
}

void HeadlessPlatform::set_script(std::vector<ScriptEntry> entries) {
    script_ = std::move(entries);
    pos_ = 0;
    take_waits();
}

bool HeadlessPlatform::set_screen_file(const std::string& path) {
    if (screen_) std::fclose(screen_);
    screen_ = std::fopen(path.c_str(), "w");
    return screen_ != nullptr;
}

// Keeps the later of due_ and the end of the wait. After a delivery at 100, due_ is 120: wait:10
// ends at 110 and changes nothing, wait:50 moves due_ to 150. The signed difference keeps the
// comparison right when the clock wraps.
void HeadlessPlatform::take_waits() {
    while (pos_ < script_.size() && script_[pos_].kind == ScriptEntry::Wait) {
        uint32_t after = virtual_cs_ + static_cast<uint32_t>(script_[pos_].cs);
        if (static_cast<int32_t>(after - due_) > 0) due_ = after;
        ++pos_;
    }
}

void HeadlessPlatform::snapshot(const std::string& name) {
    if (!screen_) return;
    std::fprintf(screen_, "[%s]\n", name.c_str());
    for (const std::string& row : desktop_.text_rows()) std::fprintf(screen_, "%s\n", row.c_str());
    // Flushed each time, so the snapshot is in the file even if the process ends without closing
    // it.
    std::fflush(screen_);
}

void HeadlessPlatform::click(const ScriptEntry& e, int button, int row, int col, int times) {
    (void)e;
    for (int i = 0; i < times; ++i) {
        desktop_.mouse(MouseAction::Press, button, row, col, 0);
        desktop_.mouse(MouseAction::Release, button, row, col, 0);
    }
}

void HeadlessPlatform::deliver(const ScriptEntry& e) {
    desktop_.set_clock(virtual_cs_);
    auto say = [&](const std::string& what) {
        std::fprintf(stderr, "kelp: key script line %d: %s\n", e.line, what.c_str());
    };
    switch (e.kind) {
    case ScriptEntry::Key:
        for (const Event& ev : keystroke_events(e.key)) desktop_.key(ev);
        break;
    case ScriptEntry::Type:
        for (char c : e.text)
            for (const Event& ev : keystroke_events(keystroke_for_char(static_cast<uint8_t>(c)))) desktop_.key(ev);
        break;
    case ScriptEntry::Click:
    case ScriptEntry::DoubleClick:
    case ScriptEntry::RightClick: {
        WindowId w = desktop_.active();
        // The entry counts as delivered even when it fails: pump() has already moved pos_ past it.
        if (!w) {
            say("no window to click in");
            break;
        }
        // Both the script's cell and the window's origin count, so 1 comes off: click:2,5 in a
        // text area at row 3, column 10 lands on row 4, column 14.
        click(e, e.kind == ScriptEntry::RightClick ? 2 : 1, desktop_.text_top(w) + e.row - 1,
              desktop_.text_left(w) + e.col - 1, e.kind == ScriptEntry::DoubleClick ? 2 : 1);
        break;
    }
    case ScriptEntry::Button: {
        int r = 0, c = 0;
        if (!desktop_.control_cell(desktop_.active(), e.text, &r, &c)) say("the current window has no button \"" + e.text + "\"");
        else click(e, 1, r, c, 1);
        break;
    }
    case ScriptEntry::Menu: {
        int r = 0, c = 0;
        if (!desktop_.menu_bar_cell(desktop_.active(), e.text, &r, &c)) {
            say("the current window's menu bar has no \"" + e.text + "\"");
            break;
        }
        click(e, 1, r, c, 1);
        // The entry can be looked up only now, after the first click has opened the menu. If it is
        // missing, the menu is closed again so that later entries do not meet it open.
        if (!desktop_.open_entry_cell(e.entry, &r, &c)) {
            say("the menu \"" + e.text + "\" has no entry \"" + e.entry + "\"");
            desktop_.close_menus();
            break;
        }
        click(e, 1, r, c, 1);
        break;
    }
    // Neither kind gets here: take_waits() passes the waits and pump() handles the checkpoints
    // itself.
    case ScriptEntry::Wait:
    case ScriptEntry::Check: break;
    }
}

bool HeadlessPlatform::pump(uint32_t max_sleep_cs, bool waiting) {
    desktop_.set_clock(virtual_cs_);
    if (dispatch_one()) {
        idle_cs_ = 0;
        if (!desktop_.has_events()) host::clear_attention(host::ATTN_EVENTS);
        return true;
    }
    host::clear_attention(host::ATTN_EVENTS);
    // A mere poll moves the clock but leaves idle_cs_ and the script alone, so polling brings no
    // checkpoint nearer.
    if (!waiting || abandoned_) {
        virtual_cs_ += max_sleep_cs;
        return false;
    }
    // Repeats only after a step that takes no virtual time; each such step moves pos_ on or sets
    // final_taken_, so the loop ends.
    for (;;) {
        uint32_t wait_for = 0;
        if (pos_ < script_.size()) {
            const ScriptEntry& e = script_[pos_];
            if (e.kind == ScriptEntry::Check) {
                // A checkpoint goes by idle time alone and does not look at due_.
                if (idle_cs_ >= kCheckpointIdleCs) {
                    snapshot(e.text);
                    ++pos_;
                    take_waits();
                    continue;
                }
                wait_for = kCheckpointIdleCs - idle_cs_;
            } else if (static_cast<int32_t>(virtual_cs_ - due_) >= 0) {   // on a clock that may wrap
                ++pos_;
                deliver(e);
                due_ = virtual_cs_ + kDeliveryGapCs;
                take_waits();
                idle_cs_ = 0;
                // The entry may have queued nothing, as when its button was not found; then the
                // loop goes on to work out the next wait.
                if (dispatch_one()) return true;
                continue;
            } else {
                wait_for = due_ - virtual_cs_;
            }
        } else if (!final_taken_) {
            if (idle_cs_ >= kCheckpointIdleCs) {
                snapshot("final");
                final_taken_ = true;
                continue;
            }
            wait_for = kCheckpointIdleCs - idle_cs_;
        } else if (!close_sent_) {
            close_sent_ = true;
            Event ev;
            ev.kind = EventKind::Close;
            ev.window = desktop_.active();
            post(ev);
            // Counts afresh, so the program gets the full kGiveUpIdleCs to react to the Close
            // event.
            idle_cs_ = 0;
            dispatch_one();
            return true;
        } else if (idle_cs_ >= kGiveUpIdleCs) {
            std::fprintf(stderr,
                         "kelp: the program still waits for input after its key script ended and its window "
                         "was asked to close; the run is ended (exit code %d)\n",
                         kExitWhenAbandoned);
            abandoned_ = true;
            return false;
        } else {
            wait_for = kGiveUpIdleCs - idle_cs_;
        }
        // At least 1, so that a caller passing 0 still moves the script on, and at most wait_for,
        // so that the next step is not overshot. With idle_cs_ at 30 before a checkpoint and
        // max_sleep_cs at 100, the step is 20.
        uint32_t step = std::min(std::max(max_sleep_cs, 1u), wait_for);
        virtual_cs_ += step;
        idle_cs_ += step;
        return false;
    }
}

void HeadlessPlatform::window_closing() {
    // With entries still to come, the final snapshot is left to finish() or a later pump().
    if (pos_ < script_.size() || final_taken_) return;
    snapshot("final");
    final_taken_ = true;
}

void HeadlessPlatform::finish() {
    if (finished_) return;
    finished_ = true;
    if (!final_taken_) {
        snapshot("final");
        final_taken_ = true;
    }
    size_t unused = 0;
    for (size_t i = pos_; i < script_.size(); ++i)
        if (script_[i].kind != ScriptEntry::Wait && script_[i].kind != ScriptEntry::Check) ++unused;
    if (unused)
        std::fprintf(stderr, "kelp: %zu entr%s of the key script %s not delivered (the program stopped waiting for input)\n",
                     unused, unused == 1 ? "y" : "ies", unused == 1 ? "was" : "were");
    if (screen_) {
        std::fclose(screen_);
        screen_ = nullptr;
    }
}

MessageBoxAnswer HeadlessPlatform::message_box(const std::string& title, const std::string& text, MessageBoxKind,
                                               MessageBoxIcon) {
    host::report(title + ": " + text);
    return MessageBoxAnswer::Ok;
}

// Moving the pointer does not move the object, so p stays valid. HeadlessSystem keeps a reference
// to it, so the platform must stay installed for as long as that system is used.
HeadlessPlatform& use_headless() {
    auto owned = std::make_unique<HeadlessPlatform>();
    HeadlessPlatform& p = *owned;
    set_host(std::move(owned));
    host::set_system(std::make_unique<HeadlessSystem>(p));
    return p;
}

}  // namespace kelp::platform
