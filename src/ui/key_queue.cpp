/*
 * Turns window-system events into key codes and hands them out in order. translate_input is the
 * producer; peek_key and take_key serve the single pending code first and then the front of the
 * queue. Modifier bits are taken from the event itself, not from state kept here. While a code is
 * being pushed the guard is set, and the readers answer as if nothing were waiting.
 */
#include "ui/key_queue.h"

#include <deque>

#include "base/config.h"
#include "ui/host_window.h"

namespace kelp {

namespace {

std::deque<uint16_t> g_queue;
// 0 means that nothing is pending, so it cannot be used as a pending code.
uint16_t g_pending = 0;
// Follows queue_key and set_pending_key; queue_key_front, taking and clearing leave it as it is.
uint16_t g_last = 0;
bool g_guard = false;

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
    // F1 to F10 run on from 659, so F4 is 659 + 3 = 662. F11 and F12 do not continue that run and
    // have cases of their own above.
    if (vkey >= KEY_F1 && vkey < KEY_F1 + 10) return static_cast<uint16_t>(659 + vkey - KEY_F1);
    return 0;
}

// Caps Lock inverts shift, so both together set no shift bit. Code 672 with ctrl alone becomes
// 0x82A0.
uint16_t with_modifiers(uint16_t code, uint8_t mods) {
    bool shift = (mods & platform::MOD_SHIFT) != 0;
    if (mods & platform::MOD_CAPSLOCK) shift = !shift;
    if (shift) code |= KEY_SHIFT_BIT;
    if (mods & platform::MOD_ALT) code |= KEY_ALT_BIT;
    if (mods & platform::MOD_CTRL) code |= KEY_CTRL_BIT;
    return code;
}

}  // namespace

void queue_key(uint16_t code) {
    g_guard = true;
    g_queue.push_back(code);
    g_last = code;
    g_guard = false;
}

void queue_key_front(uint16_t code) {
    g_guard = true;
    g_queue.push_front(code);
    g_guard = false;
}

// There is one slot: a second pending code replaces one not yet taken.
void set_pending_key(uint16_t code) {
    g_pending = code;
    g_last = code;
}

bool key_available() { return !g_guard && (g_pending || !g_queue.empty()); }

uint16_t peek_key() {
    if (g_guard) return 0;
    if (g_pending) return g_pending;
    return g_queue.empty() ? 0 : g_queue.front();
}

uint16_t take_key() {
    if (g_guard) return 0;
    if (g_pending) {
        uint16_t c = g_pending;
        g_pending = 0;
        return c;
    }
    if (g_queue.empty()) return 0;
    uint16_t c = g_queue.front();
    g_queue.pop_front();
    return c;
}

void clear_keys() {
    g_queue.clear();
    g_pending = 0;
}

uint16_t last_queued_key() { return g_last; }

bool translate_input(const platform::Event& ev) {
    using namespace platform;
    switch (ev.kind) {
    case EventKind::KeyDown: {
        switch (ev.vkey) {
        case KEY_SHIFT:
        case KEY_CONTROL:
        case KEY_CAPSLOCK:
        case KEY_NUMLOCK: return true;
        default: break;
        }
        // Must come before extended_code, which would queue Alt-F4 as 662 with the alt bit. The
        // close is posted as an event, not carried out here.
        if (ev.vkey == KEY_F1 + 3 && (ev.mods & MOD_ALT)) {
            Event close;
            close.kind = EventKind::Close;
            close.window = ev.window;
            if (platform::has_host()) platform::host().post(close);
            return true;
        }
        if (ev.vkey == KEY_CANCEL && (ev.mods & MOD_CTRL)) {
            set_pending_key(kCtrlBreakCode);
            return true;
        }
        // Queued at key-down because extended_code has no code for Tab; the Char case drops the
        // matching character so the key does not count twice.
        if (ev.vkey == KEY_TAB && (ev.mods & MOD_CTRL)) {
            queue_key(with_modifiers(9, ev.mods));
            return true;
        }
        uint16_t code = extended_code(ev.vkey);
        if (!code) return false;
        queue_key(with_modifiers(code, ev.mods));
        return true;
    }
    case EventKind::KeyUp:
        return ev.vkey == KEY_SHIFT || ev.vkey == KEY_CONTROL || ev.vkey == KEY_CAPSLOCK || ev.vkey == KEY_NUMLOCK;
    case EventKind::Char:
        // Ctrl-Tab was taken as its key-down.
        if (ev.oem_char == 9 && (ev.mods & MOD_CTRL)) return true;
        queue_key(with_modifiers(ev.oem_char, ev.mods));
        return true;
    case EventKind::ButtonDown:
    case EventKind::DoubleClick: {
        // The range test on the button also keeps the index into kCodes within 0 to 2.
        if (!config().mouse() || host_windows().empty() || ev.button < 1 || ev.button > 3) return false;
        static constexpr uint16_t kCodes[] = {800, 801, 802};
        uint16_t code = kCodes[ev.button - 1];
        // A left double click is 800 + 3 = 803.
        if (ev.kind == EventKind::DoubleClick) code = static_cast<uint16_t>(code + 3);
        queue_key(code);
        // The capture taken here is given up in the ButtonUp case.
        if (platform::has_host() && ev.window) platform::host().capture_mouse(ev.window, true);
        return true;
    }
    case EventKind::ButtonUp:
        if (platform::has_host()) platform::host().capture_mouse(ev.window, false);
        return true;
    default: return false;
    }
}

}  // namespace kelp
