// What the user sees of a command that Kelp:System runs in the foreground: the program's
// message before it and, when asked, a pause after it. Both are the interpreter's own output
// (a shell never echoes the message, so no part of it can run).
//
// The message shows on the current window's message line (the line it had comes back after
// the command) and goes to the text mirror, the teletype of a batch run or a terminal's normal
// screen, where it stands before the command's own output. The pause is taken on the screen the
// command wrote to when the window system has one (a terminal's normal screen, before the
// windows come back), else as a pause of the current window (the message line's marker until a
// key comes), else with its prompt at the text mirror and a wait for a key.
#pragma once

#include <string>

namespace kelp {

struct TextWindow;

// Shown once the command has the screen (the window system suspended for it).
struct CommandMessage {
    TextWindow* window = nullptr;   // whose message line shows it
    std::string before;             // that line's message before
};
CommandMessage show_command_message(const std::string& text);
// The message line as it was, when its window is still the current one.
void take_back_command_message(const CommandMessage& shown);

// The prompt of the pause.
inline constexpr const char* kCommandPausePrompt = "Press a key to continue . . .";
// Waits for a key after the command (it is taken, never read as a name).
void pause_after_command();

}  // namespace kelp
