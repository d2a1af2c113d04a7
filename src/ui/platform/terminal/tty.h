// The controlling terminal of the process: raw input mode and the alternate screen while
// windows are shown, given back as it was on every way out (a normal end, exit(), a crash
// signal, a stop by SIGTSTP; SIGCONT takes it again). SIGWINCH (a new size) and SIGIO (input
// arrived) raise the attention word and wake the pump through a pipe, so the interpreter notices
// both without a system call per line.
#pragma once

#include <string>

namespace kelp::platform::tty {

// Remembers the terminal's settings and installs the signal handlers; false when standard
// input is no terminal.
bool open(std::string* error);
// Raw mode and the alternate screen, with mouse, focus and paste reports.
void enter();
// The terminal as it was found: normal screen, cooked mode, reports off.
void leave();
bool entered();
// leave(), and the signal handlers removed.
void close();

// Outside raw mode (a child had the terminal): the prompt written, a key waited for with the
// terminal reading single keys without echo (Ctrl-C one of them), then the terminal as it was
// and a line end. It returns early when a signal asks the run to end.
void pause_for_key(const std::string& prompt);

// The terminal's size in cells.
void size(int* rows, int* cols);
// Writes everything (a terminal that went away is ignored).
void write_all(const std::string& bytes);

// The read end of the wake-up pipe (SIGWINCH, SIGCONT): readable when something happened.
int wake_fd();
// Takes what the signals left: a new size, or the screen to be drawn anew after a stop.
bool take_resized();
bool take_redraw();

}  // namespace kelp::platform::tty
