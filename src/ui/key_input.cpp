#include "ui/key_input.h"

#include "base/config.h"
#include "host/system.h"
#include "interp/tracing.h"
#include "ui/host_window.h"
#include "ui/waits.h"

namespace kelp {

namespace {

constexpr uint32_t kDoubleClickCs = 40;
constexpr uint8_t kLeft = 1, kRight = 2, kCentre = 4;

struct State {
    InputState held;
    bool have_press = false;       // a press was reported (its time is in last_press_cs)
    uint32_t last_press_cs = 0;
    platform::WindowId press_window = 0;
    bool break_char_due = false;   // the ctrl-break keystroke's own ctrl-C may follow
};
State g;

platform::Platform* window_system() { return platform::has_host() ? &platform::host() : nullptr; }

bool shift_held(const platform::Event& ev) { return g.held.shift || (ev.mods & platform::MOD_SHIFT); }
bool ctrl_held(const platform::Event& ev) { return g.held.ctrl || (ev.mods & platform::MOD_CTRL); }
bool caps_held(const platform::Event& ev) { return g.held.caps_lock || (ev.mods & platform::MOD_CAPSLOCK); }

uint16_t with_modifiers(uint16_t code, const platform::Event& ev) {
    if (shift_held(ev) != caps_held(ev)) code |= KEY_SHIFT_BIT;
    if (ev.mods & platform::MOD_ALT) code |= KEY_ALT_BIT;
    if (ctrl_held(ev)) code |= KEY_CTRL_BIT;
    return code;
}

// The codes of keys that type nothing: 600 + the PC scan code.
uint16_t extended_code(uint16_t vkey) {
    using namespace platform;
    switch (vkey) {
    case KEY_PAGE_UP: return 673;
    case KEY_PAGE_DOWN: return 681;
    case KEY_END: return 679;
    case KEY_HOME: return 671;
    case KEY_LEFT: return 675;
    case KEY_UP: return 672;
    case KEY_RIGHT: return 677;
    case KEY_DOWN: return 680;
    case KEY_INSERT: return 682;
    case KEY_DELETE: return 683;
    case KEY_HELP: return 659;
    case KEY_F1 + 10: return 733;
    case KEY_F1 + 11: return 734;
    default: break;
    }
    if (vkey >= KEY_F1 && vkey < KEY_F1 + 10) return static_cast<uint16_t>(659 + vkey - KEY_F1);
    return 0;
}

bool menu_bar_hotkey(uint8_t c) {
    HostWindow* w = current_host_window();
    if (!w || w->menu_hotkeys.empty() || c == 0) return false;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    return w->menu_hotkeys.find(static_cast<char>(c)) != std::string::npos;
}

// The letter of an alt code 616-650 (the PC scan codes 16-50), 0 for a key that types none.
uint8_t alt_code_letter(uint16_t key) {
    static constexpr char kScan[] = "qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm";
    return key >= 616 && key <= 650 ? static_cast<uint8_t>(kScan[key - 616]) : 0;
}

// The code of a press of the held buttons at the cell and time given.
QueuedKey form_code(bool has_cell, int row, int col, uint32_t now) {
    QueuedKey k;
    k.code = (g.held.buttons & kLeft) ? 800 : (g.held.buttons & kRight) ? 801 : 802;
    if (!g.held.reported && g.have_press && now - g.last_press_cs < kDoubleClickCs) {
        k.code = static_cast<uint16_t>(k.code + 3);
    } else {
        g.last_press_cs = now;
        g.have_press = true;
    }
    g.held.reported = true;
    k.has_cell = has_cell;
    k.row = static_cast<int16_t>(row);
    k.col = static_cast<int16_t>(col);
    k.time_cs = now;
    return k;
}

void release_buttons() {
    g.held.buttons = 0;
    g.held.reported = false;
    if (platform::Platform* p = window_system(); p && g.press_window) p->capture_mouse(g.press_window, false);
    g.press_window = 0;
}

bool key_down(const platform::Event& ev) {
    using namespace platform;
    bool breaking = false;
    bool taken = true;
    switch (ev.vkey) {
    case KEY_SHIFT: g.held.shift = true; break;
    case KEY_CONTROL: g.held.ctrl = true; break;
    case KEY_CAPSLOCK: g.held.caps_lock = true; break;
    case KEY_NUMLOCK: g.held.num_lock = true; break;
    default:
        if (ev.vkey == KEY_F1 + 3 && (ev.mods & MOD_ALT)) {
            // A close request for the current window, as its close box sends it.
            HostWindow* w = current_host_window();
            Event close;
            close.kind = EventKind::Close;
            close.window = w ? w->handle : ev.window;
            if (Platform* p = window_system()) p->post(close);
        } else if (ev.vkey == KEY_CANCEL && ctrl_held(ev)) {
            set_pending_key(kCtrlBreakCode);
            // A program busy between key waits stops at its next line.
            note_break_key();
            breaking = true;
        } else if (ev.vkey == KEY_TAB && ctrl_held(ev)) {
            queue_key(with_modifiers(9, ev));
        } else if (uint16_t code = extended_code(ev.vkey)) {
            queue_key(with_modifiers(code, ev));
        } else {
            taken = false;   // typing keys come as their characters
        }
    }
    g.break_char_due = breaking;
    return taken;
}

bool key_up(const platform::Event& ev) {
    using namespace platform;
    switch (ev.vkey) {
    case KEY_SHIFT: g.held.shift = false; return true;
    case KEY_CONTROL: g.held.ctrl = false; return true;
    case KEY_CAPSLOCK: g.held.caps_lock = false; return true;
    case KEY_NUMLOCK: g.held.num_lock = false; return true;
    default: return false;
    }
}

bool character(const platform::Event& ev) {
    using namespace platform;
    bool after_break = g.break_char_due;
    g.break_char_due = false;
    // The ctrl-C that the ctrl-break keystroke itself types.
    if (after_break && ev.oem_char == 3) return true;
    // Ctrl-Tab was taken as its key-down.
    if (ev.oem_char == 9 && ctrl_held(ev)) return true;
    if ((ev.mods & MOD_ALT) && menu_bar_hotkey(ev.oem_char)) return false;
    if (ev.oem_char == 0) {
        queue_key(kCtrlAtCode);
        return true;
    }
    queue_key(with_modifiers(ev.oem_char, ev));
    return true;
}

bool mouse(const platform::Event& ev) {
    using namespace platform;
    if (ev.kind == EventKind::ButtonUp) {
        release_buttons();
        return true;
    }
    if (!config().mouse() || host_windows().empty() || ev.button < 1 || ev.button > 3) return false;
    uint8_t bit = ev.button == 1 ? kLeft : ev.button == 2 ? kRight : kCentre;
    uint32_t when = ev.time_cs;
    if (ev.kind == EventKind::DoubleClick) {
        QueuedKey k;
        k.code = static_cast<uint16_t>(802 + ev.button);
        k.has_cell = true;
        k.row = static_cast<int16_t>(ev.row);
        k.col = static_cast<int16_t>(ev.col);
        k.time_cs = when;
        queue_key(k);
        return true;
    }
    g.held.buttons = bit == kCentre ? static_cast<uint8_t>(g.held.buttons | kCentre) : bit;
    queue_key(form_code(true, ev.row, ev.col, when));
    g.press_window = ev.window;
    if (Platform* p = window_system(); p && ev.window) p->capture_mouse(ev.window, true);
    return true;
}

// A button still held over the window it was pressed in repeats; one whose window went (or is
// no longer the current one) counts as released.
void repeat_held_button() {
    if (!g.held.buttons) return;
    pump_pending_events();
    if (!g.held.buttons) return;
    HostWindow* w = current_host_window();
    platform::Platform* p = window_system();
    if (!w || !p || w->handle != g.press_window) {
        release_buttons();
        return;
    }
    if (has_pending_key()) return;   // (a ctrl-break is not to be lost)
    constexpr int kUnknown = -32768;
    int row = kUnknown, col = kUnknown;
    p->pointer_cell(w->handle, &row, &col);
    bool known = row != kUnknown && col != kUnknown;
    set_pending_key(form_code(known, known ? row : 0, known ? col : 0, host::system().clock_cs()));
}

}  // namespace

bool translate_input(const platform::Event& ev) {
    using platform::EventKind;
    switch (ev.kind) {
    case EventKind::KeyDown: return key_down(ev);
    case EventKind::KeyUp: return key_up(ev);
    case EventKind::Char: return character(ev);
    case EventKind::ButtonDown:
    case EventKind::ButtonUp:
    case EventKind::DoubleClick: return mouse(ev);
    default: return false;
    }
}

void pump_pending_events() {
    platform::Platform* p = window_system();
    if (!p) return;
    // As many as are there now (a bound, so that a backend that keeps making events cannot hold
    // the program here).
    for (int i = 0; i < 256 && p->event_pending(); ++i) p->pump(0, false);
}

uint16_t poll_key() {
    if (run_ending()) return 0;
    repeat_held_button();
    return peek_key();
}

uint16_t take_polled_key() {
    uint16_t code = take_key();
    uint16_t key = code & kKeyPart;
    if (uint8_t letter = alt_code_letter(key); letter && menu_bar_hotkey(letter)) {
        HostWindow* w = current_host_window();
        platform::Event open;
        open.kind = platform::EventKind::Char;
        open.window = w->handle;
        open.mods = platform::MOD_ALT;
        open.oem_char = letter;
        if (platform::Platform* p = window_system()) p->default_handling(open);
        return 0;
    }
    return code;
}

void forget_keys() {
    pump_pending_events();
    clear_keys();
    release_buttons();
    g.have_press = false;
}

InputState input_state() { return g.held; }

void reset_input_state() {
    g = State{};
}

}  // namespace kelp
