/*
 * Translates characters and key names into keystrokes, and keystrokes into events, by the US
 * keyboard layout. keystroke_for_name() strips the suffix and the modifier prefixes, then passes a
 * single character to keystroke_for_char() and looks up longer names itself. keystroke_events()
 * makes the events from the result. Nothing here keeps state between calls.
 */
#include "ui/platform/keystroke.h"

#include <cstdlib>
#include <cstring>

namespace kelp::platform {

namespace {

struct Punct {
    char plain, shifted;
    uint16_t vkey;
};
constexpr Punct kPunct[] = {
    {';', ':', KEY_SEMICOLON}, {'=', '+', KEY_EQUALS}, {',', '<', KEY_COMMA},   {'-', '_', KEY_MINUS},
    {'.', '>', KEY_PERIOD},    {'/', '?', KEY_SLASH},  {'`', '~', KEY_BACKQUOTE}, {'[', '{', KEY_LBRACKET},
    {'\\', '|', KEY_BACKSLASH}, {']', '}', KEY_RBRACKET}, {'\'', '"', KEY_QUOTE},
};
// The shifted symbols of the digit row, from 0 to 9.
constexpr const char* kShiftedDigits = ")!@#$%^&*(";

// Names stand here in lower case and without their "_key" or "_bar" ending, as
// keystroke_for_name() compares them.
struct Named {
    const char* name;
    uint16_t vkey;
    int ch;          // typed character, -1 for none
    int ctrl_ch;     // typed with Ctrl
    uint8_t mods;    // held by the name itself
};
constexpr Named kNamed[] = {
    {"esc", KEY_ESCAPE, 27, 27, 0},          {"enter", KEY_RETURN, 13, 10, 0},
    {"tab", KEY_TAB, 9, 9, 0},               {"back_tab", KEY_TAB, 9, 9, MOD_SHIFT},
    {"backspace", KEY_BACK, 8, 127, 0},      {"space", KEY_SPACE, 32, 32, 0},
    {"up_arrow", KEY_UP, -1, -1, 0},         {"down_arrow", KEY_DOWN, -1, -1, 0},
    {"left_arrow", KEY_LEFT, -1, -1, 0},     {"right_arrow", KEY_RIGHT, -1, -1, 0},
    {"home", KEY_HOME, -1, -1, 0},           {"end", KEY_END, -1, -1, 0},
    {"page_up", KEY_PAGE_UP, -1, -1, 0},     {"page_down", KEY_PAGE_DOWN, -1, -1, 0},
    {"ins", KEY_INSERT, -1, -1, 0},          {"del", KEY_DELETE, -1, -1, 0},
};

// Only s is folded, so the prefix must be given in lower case.
bool starts_with_nocase(const std::string& s, size_t at, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < at + n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// Folds ASCII letters only, whatever the locale, so the upper half of code page 437 stays as it
// is.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

std::vector<Event> keystroke_events(const Keystroke& k) {
    std::vector<Event> out;
    if (k.vkey) {
        Event ev;
        ev.kind = EventKind::KeyDown;
        ev.vkey = k.vkey;
        ev.mods = k.mods;
        out.push_back(ev);
    }
    // Zero counts as a character, since Ctrl+@ types it; only -1 means none.
    if (k.ch >= 0) {
        Event ev;
        ev.kind = EventKind::Char;
        ev.vkey = k.vkey;
        ev.mods = k.mods;
        ev.oem_char = static_cast<uint8_t>(k.ch);
        out.push_back(ev);
    }
    return out;
}

Keystroke keystroke_for_char(uint8_t c, uint8_t mods) {
    Keystroke k;
    k.mods = mods;
    bool ctrl = mods & MOD_CTRL;
    if (c >= 'a' && c <= 'z') {
        // A letter's virtual key is its capital: 'a' (97) gives 65.
        k.vkey = static_cast<uint16_t>(c - 32);
        if (mods & MOD_SHIFT) c = static_cast<uint8_t>(c - 32);
        // Ctrl keeps the low five bits, the same for either case: 'c' (99) and 'C' (67) both give
        // 3.
        k.ch = ctrl ? (c & 31) : c;
        return k;
    }
    if (c >= 'A' && c <= 'Z') {
        k.vkey = c;
        k.mods |= MOD_SHIFT;
        k.ch = ctrl ? (c & 31) : c;
        return k;
    }
    if (c >= '0' && c <= '9') {
        k.vkey = c;
        k.ch = c;
        return k;
    }
    for (int d = 0; d < 10; ++d)
        if (kShiftedDigits[d] == static_cast<char>(c)) {
            // The position in the string is the digit: '@' stands at index 2, so it is Shift with
            // the 2 key.
            k.vkey = static_cast<uint16_t>('0' + d);
            k.mods |= MOD_SHIFT;
            k.ch = (ctrl && c == '@') ? 0 : c;
            return k;
        }
    for (const Punct& p : kPunct) {
        if (p.plain == static_cast<char>(c) || p.shifted == static_cast<char>(c)) {
            k.vkey = p.vkey;
            if (p.shifted == static_cast<char>(c)) k.mods |= MOD_SHIFT;
            k.ch = c;
            // With Ctrl these four give the control codes 27, 28, 29 and 31.
            if (ctrl && (c == '[' || c == '\\' || c == ']' || c == '_')) k.ch = c & 31;
            return k;
        }
    }
    // These must come before the range test below, which would otherwise turn 8, 9, 10 and 13 into
    // Ctrl with H, I, J and M.
    switch (c) {
    case ' ': k.vkey = KEY_SPACE; k.ch = ' '; return k;
    case 13: k.vkey = KEY_RETURN; k.ch = 13; return k;
    case 10: k.vkey = KEY_RETURN; k.mods |= MOD_CTRL; k.ch = 10; return k;
    case 9: k.vkey = KEY_TAB; k.ch = 9; return k;
    case 8: k.vkey = KEY_BACK; k.ch = 8; return k;
    case 127: k.vkey = KEY_BACK; k.mods |= MOD_CTRL; k.ch = 127; return k;
    case 27: k.vkey = KEY_ESCAPE; k.ch = 27; return k;
    default: break;
    }
    // The control codes left over are Ctrl with a letter: 3 becomes Ctrl+C.
    if (c >= 1 && c <= 26) {
        k.vkey = static_cast<uint16_t>('A' + c - 1);
        k.mods |= MOD_CTRL;
        k.ch = c;
        return k;
    }
    k.ch = c;   // a character no key of its own types
    return k;
}

bool keystroke_for_name(const std::string& name, Keystroke* out) {
    std::string base = name;
    // The size test leaves at least one character, so "_key" alone is refused.
    if (base.size() > 4 && lower(base.substr(base.size() - 4)) == "_key") base.resize(base.size() - 4);
    else if (base.size() > 4 && lower(base.substr(base.size() - 4)) == "_bar") base.resize(base.size() - 4);
    else return false;
    uint8_t mods = 0;
    // Takes modifiers in any order. "alt_x_key" arrives as "alt_x" and leaves "x" with MOD_ALT. A
    // name made only of modifiers ends up empty and matches nothing below.
    for (bool more = true; more && base.size() > 1;) {
        more = false;
        if (starts_with_nocase(base, 0, "alt_")) { mods |= MOD_ALT; base.erase(0, 4); more = true; }
        else if (starts_with_nocase(base, 0, "ctrl_")) { mods |= MOD_CTRL; base.erase(0, 5); more = true; }
        else if (starts_with_nocase(base, 0, "shift_")) { mods |= MOD_SHIFT; base.erase(0, 6); more = true; }
    }
    // Done before lowering the name, because case matters here: "A_key" gets Shift and "a_key"
    // does not. A vkey of 0 means that no key types the character.
    if (base.size() == 1) {
        *out = keystroke_for_char(static_cast<uint8_t>(base[0]), mods);
        return out->vkey != 0;
    }
    std::string key = lower(base);
    if (key == "break") {
        *out = Keystroke{(mods & MOD_CTRL) ? static_cast<uint16_t>(KEY_CANCEL) : static_cast<uint16_t>(KEY_PAUSE), mods, -1};
        return true;
    }
    // At most two digits can follow the f. "f12" gives KEY_F1 + 11, which is KEY_F12; "f0" and
    // "f13" are refused.
    if (key.size() >= 2 && key[0] == 'f' && key.find_first_not_of("0123456789", 1) == std::string::npos &&
        key.size() <= 3) {
        int n = std::atoi(key.c_str() + 1);
        if (n < 1 || n > 12) return false;
        *out = Keystroke{static_cast<uint16_t>(KEY_F1 + n - 1), mods, -1};
        return true;
    }
    for (const Named& n : kNamed)
        if (key == n.name) {
            out->vkey = n.vkey;
            // The name's own modifiers join the prefixes: "ctrl_back_tab_key" holds both Ctrl and
            // Shift.
            out->mods = static_cast<uint8_t>(mods | n.mods);
            // Ctrl picks the other character, so "enter_key" types 13 and "ctrl_enter_key" types
            // 10.
            out->ch = (mods & MOD_CTRL) ? n.ctrl_ch : n.ch;
            return true;
        }
    return false;
}

}  // namespace kelp::platform
