// The terminal's input, decoded with libtermkey: keys (ESC-prefix Alt with a short wait, CSI
// and SS3 keys with their modifiers, modifyOtherKeys and CSI u where the terminal offers them),
// SGR mouse reports with drags, focus reports and bracketed paste (its text delivered as
// characters only). Keys become keystrokes as a PC keyboard makes them; keys a terminal cannot
// tell apart arrive as the plain key, never with guessed modifiers. Ctrl-C is a key; the
// ctrl-break chord (Ctrl-\ unless KELP_BREAK_KEY names another, in libtermkey's "C-x" form)
// gives ctrl-break.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/platform/desktop.h"
#include "ui/platform/keystroke.h"

struct TermKey;

namespace kelp::platform {

struct InputEvent {
    enum Kind : uint8_t { Key, Paste, Mouse, FocusIn, FocusOut } kind = Key;
    Keystroke key;                       // Key; Paste: the character in key.ch
    MouseAction action = MouseAction::Press;
    int button = 0;                      // 1 left, 2 right, 3 middle
    int row = 0, col = 0;                // 0-based terminal cell
    uint8_t mods = 0;
};

// A short text for an input event, as the tests name them: "key alt+X 'x'", "key ctrl+LEFT",
// "paste 'a'", "press left 4,9", "focus in".
std::string describe(const InputEvent& e);

class TerminalInput {
public:
    // `term`: the terminal's name for its key strings (the terminfo of TERM); none: only the
    // standard sequences.
    explicit TerminalInput(const char* term);
    ~TerminalInput();
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    void feed(const char* bytes, size_t n);
    // Decodes the complete input into out. With `force`, a sequence that waits for more (an ESC
    // standing alone) is taken as it is. Returns true when bytes still wait.
    bool decode(std::vector<InputEvent>& out, bool force);
    // How long an incomplete sequence may wait for the rest, in milliseconds.
    int wait_ms() const;

private:
    void translate(const void* key, std::vector<InputEvent>& out);

    TermKey* tk_ = nullptr;
    bool paste_ = false;
    int break_mods_ = 0;
    long break_code_ = '\\';
};

}  // namespace kelp::platform
