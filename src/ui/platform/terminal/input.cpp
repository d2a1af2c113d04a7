/*
 * Turns the raw bytes a terminal sends into InputEvents by way of libtermkey. The constructor sets
 * up a decoder that reads no file descriptor itself; feed() hands it bytes, and decode() takes out
 * one key after another and passes each to translate(), which appends to the caller's vector. The
 * paste flag lives in the object, so pasted text split over several reads is still treated as
 * paste. An unfinished sequence stays with libtermkey until more bytes come or the caller forces
 * it, so the caller has to do the timing with wait_ms().
 */
#include "ui/platform/terminal/input.h"

#include <termkey.h>

#include <cstdlib>
#include <cstring>

#include "ui/platform/cp437.h"

namespace kelp::platform {

namespace {

// Used both for libtermkey's own wait time and as the answer of wait_ms(), so the caller's timer
// and the decoder agree.
constexpr int kEscapeWaitMs = 50;

// Terminfo strings libtermkey would take over the standard decoding: the mouse (terminfo's
// names the SGR prefix and would be read as the old form) and the function keys above F12
// (modified F1-F12, whose modifiers the CSI decoder reads itself).
const char* filter_terminfo(const char* name, const char* value, void*) {
    if (std::strcmp(name, "key_mouse") == 0) return nullptr;
    if (std::strncmp(name, "key_f", 5) == 0) {
        // The prefix also matches names such as key_find; atoi gives 0 for those, so they are
        // kept. key_f13 gives 13 and is dropped.
        int n = std::atoi(name + 5);
        if (n > 12) return nullptr;
    }
    return value;
}

uint8_t mods_of(int tk) {
    uint8_t m = 0;
    if (tk & TERMKEY_KEYMOD_SHIFT) m |= MOD_SHIFT;
    if (tk & TERMKEY_KEYMOD_ALT) m |= MOD_ALT;
    if (tk & TERMKEY_KEYMOD_CTRL) m |= MOD_CTRL;
    return m;
}

std::string mods_text(uint8_t m) {
    std::string s;
    if (m & MOD_CTRL) s += "ctrl+";
    if (m & MOD_ALT) s += "alt+";
    if (m & MOD_SHIFT) s += "shift+";
    return s;
}

std::string vkey_text(uint16_t v) {
    switch (v) {
    case KEY_CANCEL: return "BREAK";
    case KEY_BACK: return "BACKSPACE";
    case KEY_TAB: return "TAB";
    case KEY_RETURN: return "ENTER";
    case KEY_ESCAPE: return "ESC";
    case KEY_SPACE: return "SPACE";
    case KEY_PAGE_UP: return "PAGEUP";
    case KEY_PAGE_DOWN: return "PAGEDOWN";
    case KEY_END: return "END";
    case KEY_HOME: return "HOME";
    case KEY_LEFT: return "LEFT";
    case KEY_UP: return "UP";
    case KEY_RIGHT: return "RIGHT";
    case KEY_DOWN: return "DOWN";
    case KEY_INSERT: return "INS";
    case KEY_DELETE: return "DEL";
    case KEY_PAUSE: return "PAUSE";
    default: break;
    }
    // Relies on the function keys having consecutive codes: KEY_F1 + 4 gives "F5".
    if (v >= KEY_F1 && v <= KEY_F12) return "F" + std::to_string(v - KEY_F1 + 1);
    if ((v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z')) return std::string(1, static_cast<char>(v));
    return "#" + std::to_string(v);
}

}  // namespace

// Printable ASCII is quoted and other characters appear as their number, so a key with character
// 13 ends in "#13". A negative character means the key types nothing, and nothing is added for it.
std::string describe(const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Key: {
        std::string s = "key " + mods_text(e.key.mods) + vkey_text(e.key.vkey);
        if (e.key.ch >= 32 && e.key.ch < 127) s += std::string(" '") + static_cast<char>(e.key.ch) + "'";
        else if (e.key.ch >= 0) s += " #" + std::to_string(e.key.ch);
        return s;
    }
    case InputEvent::Paste:
        return e.key.ch >= 32 && e.key.ch < 127 ? std::string("paste '") + static_cast<char>(e.key.ch) + "'"
                                                : "paste #" + std::to_string(e.key.ch);
    case InputEvent::Mouse: {
        // Indexed by InputEvent::button, so the order must stay 0 none, 1 left, 2 right, 3 middle.
        // The mask below keeps the index inside the four names.
        static const char* kButtons[] = {"none", "left", "right", "middle"};
        const char* a = e.action == MouseAction::Press ? "press" : e.action == MouseAction::Release ? "release" : "drag";
        return std::string(a) + " " + mods_text(e.mods) + kButtons[e.button & 3] + " " + std::to_string(e.row) + "," +
               std::to_string(e.col);
    }
    case InputEvent::FocusIn: return "focus in";
    case InputEvent::FocusOut: return "focus out";
    }
    return "";
}

TerminalInput::TerminalInput(const char* term) {
    // NOSTART holds the decoder back until the terminfo hook is in place, as the strings are
    // loaded when it starts. An unset or empty name becomes "dumb", and the same name is tried
    // again if the first attempt fails.
    tk_ = termkey_new_abstract(term && *term ? term : "dumb",
                               TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOSTART);
    if (!tk_) tk_ = termkey_new_abstract("dumb", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_NOSTART);
    if (!tk_) return;
    termkey_hook_terminfo_getstr(tk_, filter_terminfo, nullptr);
    termkey_start(tk_);
    termkey_set_waittime(tk_, kEscapeWaitMs);
    // Makes libtermkey report the DEL byte, which many terminals send for the backspace key, as
    // Backspace.
    termkey_set_canonflags(tk_, termkey_get_canonflags(tk_) | TERMKEY_CANON_DELBS);
    if (const char* chord = std::getenv("KELP_BREAK_KEY")) {
        TermKeyKey k{};
        const char* end = termkey_strpkey(tk_, chord, &k, static_cast<TermKeyFormat>(0));
        // A chord counts only when the whole string was parsed and it names a character key; "C-x"
        // gives code 'x' with the Ctrl modifier.
        if (end && !*end && k.type == TERMKEY_TYPE_UNICODE) {
            break_code_ = k.code.codepoint;
            break_mods_ = k.modifiers;
        }
    } else {
        break_mods_ = TERMKEY_KEYMOD_CTRL;
    }
}

TerminalInput::~TerminalInput() {
    if (tk_) termkey_destroy(tk_);
}

void TerminalInput::feed(const char* bytes, size_t n) {
    if (tk_) termkey_push_bytes(tk_, bytes, n);
}

int TerminalInput::wait_ms() const { return kEscapeWaitMs; }

// Loops until libtermkey has no further key. On an incomplete sequence it returns true unless
// forced, leaving the bytes for the next call; when forced, a lone ESC comes out as the Escape key
// and the loop goes on with what follows. Events are appended, so earlier contents of out remain.
bool TerminalInput::decode(std::vector<InputEvent>& out, bool force) {
    if (!tk_) return false;
    for (;;) {
        TermKeyKey k{};
        TermKeyResult r = termkey_getkey(tk_, &k);
        if (r == TERMKEY_RES_AGAIN) {
            if (!force) return true;
            r = termkey_getkey_force(tk_, &k);
        }
        if (r != TERMKEY_RES_KEY) return false;
        translate(&k, out);
    }
}

// raw must point to a TermKeyKey; the header does not include termkey.h, hence the void pointer.
// Keys with no counterpart here add no event.
void TerminalInput::translate(const void* raw, std::vector<InputEvent>& out) {
    const TermKeyKey& k = *static_cast<const TermKeyKey*>(raw);
    uint8_t mods = mods_of(k.modifiers);
    InputEvent e;
    // The one way out for keystrokes, so the paste rule holds for characters and named keys alike.
    // A pasted Tab keeps character 9 but loses its virtual key and modifiers; a pasted arrow
    // sequence is dropped.
    auto key = [&](const Keystroke& ks) {
        e.kind = paste_ ? InputEvent::Paste : InputEvent::Key;
        e.key = ks;
        if (paste_) {
            if (ks.ch < 0) return;   // pasted text is characters only
            e.key.vkey = 0;
            e.key.mods = 0;
        }
        out.push_back(e);
    };
    switch (k.type) {
    case TERMKEY_TYPE_UNICODE: {
        long cp = k.code.codepoint;
        // Tested before the general Ctrl handling, which would otherwise turn the chord into an
        // ordinary control character. The modifiers must match exactly, and inside a paste the
        // chord is not recognised.
        if (!paste_ && cp == break_code_ && k.modifiers == break_mods_) {
            key(Keystroke{KEY_CANCEL, MOD_CTRL, -1});
            return;
        }
        if (mods & MOD_CTRL) {
            // Ctrl with a letter or one of @ [ \ ] ^ _ types its control character.
            if (cp >= 'A' && cp <= 'Z') cp += 32;
            key(keystroke_for_char(static_cast<uint8_t>(cp & 0x7F), mods));
            return;
        }
        int c = cp437_from_unicode(static_cast<char32_t>(cp));
        if (c < 0) return;   // code page 437 has no such character
        key(keystroke_for_char(static_cast<uint8_t>(c), mods));
        return;
    }
    case TERMKEY_TYPE_KEYSYM: {
        // Starts with no character (-1); only the keys that type something set one below.
        Keystroke ks{0, mods, -1};
        bool ctrl = mods & MOD_CTRL;
        switch (k.code.sym) {
        case TERMKEY_SYM_BACKSPACE:
        // Ctrl changes the character but not the key: Backspace gives 8 or 127, Enter 13 or 10.
        case TERMKEY_SYM_DEL: ks.vkey = KEY_BACK; ks.ch = ctrl ? 127 : 8; break;
        case TERMKEY_SYM_TAB: ks.vkey = KEY_TAB; ks.ch = 9; break;
        case TERMKEY_SYM_ENTER: ks.vkey = KEY_RETURN; ks.ch = ctrl ? 10 : 13; break;
        case TERMKEY_SYM_ESCAPE: ks.vkey = KEY_ESCAPE; ks.ch = 27; break;
        case TERMKEY_SYM_SPACE: ks.vkey = KEY_SPACE; ks.ch = 32; break;
        case TERMKEY_SYM_UP: ks.vkey = KEY_UP; break;
        case TERMKEY_SYM_DOWN: ks.vkey = KEY_DOWN; break;
        case TERMKEY_SYM_LEFT: ks.vkey = KEY_LEFT; break;
        case TERMKEY_SYM_RIGHT: ks.vkey = KEY_RIGHT; break;
        case TERMKEY_SYM_HOME:
        // Some terminals' Home and End keys arrive under the names Find and Select.
        case TERMKEY_SYM_FIND: ks.vkey = KEY_HOME; break;
        case TERMKEY_SYM_END:
        case TERMKEY_SYM_SELECT: ks.vkey = KEY_END; break;
        case TERMKEY_SYM_INSERT: ks.vkey = KEY_INSERT; break;
        case TERMKEY_SYM_DELETE: ks.vkey = KEY_DELETE; break;
        case TERMKEY_SYM_PAGEUP: ks.vkey = KEY_PAGE_UP; break;
        case TERMKEY_SYM_PAGEDOWN: ks.vkey = KEY_PAGE_DOWN; break;
        case TERMKEY_SYM_HELP: ks.vkey = KEY_HELP; break;
        default: return;
        }
        key(ks);
        return;
    }
    case TERMKEY_TYPE_FUNCTION:
        if (k.code.number >= 1 && k.code.number <= 12) key(Keystroke{static_cast<uint16_t>(KEY_F1 + k.code.number - 1), mods, -1});
        return;
    case TERMKEY_TYPE_MOUSE: {
        TermKeyMouseEvent ev;
        int button = 0, line = 0, col = 0;
        if (termkey_interpret_mouse(tk_, &k, &ev, &button, &line, &col) != TERMKEY_RES_KEY) return;
        // Buttons above 3 include the wheel, for which InputEvent has no value.
        if (button > 3 || ev == TERMKEY_MOUSE_UNKNOWN) return;   // wheels
        e.kind = InputEvent::Mouse;
        e.action = ev == TERMKEY_MOUSE_PRESS ? MouseAction::Press
                   : ev == TERMKEY_MOUSE_DRAG ? MouseAction::Drag
                                              : MouseAction::Release;
        // libtermkey counts 1 left, 2 middle, 3 right, so the last two change places; 0 stays for
        // a report that names no button.
        e.button = button == 1 ? 1 : button == 3 ? 2 : button == 2 ? 3 : 0;
        e.row = line - 1;
        e.col = col - 1;
        e.mods = mods;
        out.push_back(e);
        return;
    }
    case TERMKEY_TYPE_UNKNOWN_CSI: {
        long args[16];
        // In: the room in args. Out: the number of arguments found.
        size_t nargs = 16;
        unsigned long cmd = 0;
        if (termkey_interpret_csi(tk_, &k, args, &nargs, &cmd) != TERMKEY_RES_KEY) return;
        // CSI 200~ and CSI 201~ bracket a paste. They produce no event themselves and only switch
        // how the following keys are delivered. Focus reports are ignored between them.
        if (cmd == '~' && nargs >= 1 && args[0] == 200) paste_ = true;
        else if (cmd == '~' && nargs >= 1 && args[0] == 201) paste_ = false;
        else if (cmd == 'I' && !paste_) out.push_back(InputEvent{InputEvent::FocusIn, {}, MouseAction::Press, 0, 0, 0, 0});
        else if (cmd == 'O' && !paste_) out.push_back(InputEvent{InputEvent::FocusOut, {}, MouseAction::Press, 0, 0, 0, 0});
        return;
    }
    default: return;
    }
}

}  // namespace kelp::platform
