/*
 * Switches the controlling terminal between the settings it was found with and raw mode on the
 * alternate screen, in a way that signal handlers can undo. open() saves the settings in g_saved
 * and installs the handlers, enter() and leave() switch back and forth, and close() undoes open().
 * Handlers and normal code share the file-level variables: g_entered tells whether there is
 * something to restore, while g_resized and g_redraw hold news until it is taken. enter() does
 * nothing before open(), because raw mode is derived from g_saved.
 */
#include "ui/platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/attention.h"
#include "host/signals.h"

namespace kelp::platform::tty {

namespace {

// What a signal handler may touch: plain data and atomics.
termios g_saved{};
bool g_open = false;
// Stays true while the process is stopped by SIGTSTP: restore_now() does not clear it, so
// reenter_now() knows to take the terminal again.
std::atomic<bool> g_entered{false};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_redraw{false};
int g_pipe[2] = {-1, -1};
int g_saved_fl = 0;

constexpr const char kEnter[] =
    "\x1b[?1049h"       // the alternate screen
    "\x1b[?25l"         // no cursor until the caret is placed
    "\x1b[?1000h\x1b[?1002h\x1b[?1006h"   // mouse presses, drags, in SGR form
    "\x1b[?1004h"       // focus reports
    "\x1b[?2004h"       // bracketed paste
    "\x1b[>4;1m"        // modified keys reported where they would be lost
    "\x1b[>1u";         // keys reported unambiguously where the terminal offers it
// Undoes kEnter in reverse order, so the alternate screen is left last; the cursor shape and text
// attributes are reset on the way.
constexpr const char kLeave[] =
    "\x1b[<u\x1b[>4;0m\x1b[?2004l\x1b[?1004l\x1b[?1006l\x1b[?1002l\x1b[?1000l"
    "\x1b[0 q\x1b[0m\x1b[?25h\x1b[?1049l";

// A write may take only part of the bytes, so the rest is sent again; EINTR is retried, and
// another failure drops what remains.
void raw_write(const char* s, size_t n) {
    while (n > 0) {
        ssize_t k = ::write(STDOUT_FILENO, s, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        s += k;
        n -= static_cast<size_t>(k);
    }
}

// The pipe does not block, so a full one loses the byte without hanging a handler; it is readable
// in that case anyway.
void wake() {
    if (g_pipe[1] >= 0) {
        char b = 1;
        ssize_t ignored = ::write(g_pipe[1], &b, 1);
        (void)ignored;
    }
    host::raise_attention(host::ATTN_EVENTS);
}

void set_async(bool on) {
    int fl = fcntl(STDIN_FILENO, F_GETFL);
    if (fl < 0) return;
    if (on) {
        // The owner is set before O_ASYNC, so that the first SIGIO already has a process to go to.
        fcntl(STDIN_FILENO, F_SETOWN, getpid());
        fcntl(STDIN_FILENO, F_SETFL, fl | O_ASYNC);
    } else {
        fcntl(STDIN_FILENO, F_SETFL, fl & ~O_ASYNC);
    }
}

// The terminal back as it was, from any context (async-signal-safe calls only).
void restore_now() {
    if (!g_entered.load()) return;
    set_async(false);
    raw_write(kLeave, sizeof kLeave - 1);
    // TCSAFLUSH throws away unread input, so that late mouse reports or keys do not reach the
    // shell as typed text.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
}

void apply_raw() {
    termios raw = g_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
    // Without ISIG, Ctrl-C and Ctrl-Z arrive as bytes instead of raising signals; without ICANON,
    // input comes before a line end is typed.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
}

void reenter_now() {
    if (!g_entered.load()) return;
    apply_raw();
    raw_write(kEnter, sizeof kEnter - 1);
    set_async(true);
    g_redraw = true;
    wake();
}

void on_winch(int) {
    int saved = errno;
    g_resized = true;
    wake();
    errno = saved;
}

void on_io(int) { host::raise_attention(host::ATTN_EVENTS); }

void on_tstp(int) {
    int saved = errno;
    restore_now();
    // The default action is put back and the signal unblocked, since it is blocked while its own
    // handler runs; only then does raise() stop the process here. Execution goes on below after
    // SIGCONT.
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Continued.
    struct sigaction sa {};
    sa.sa_handler = on_tstp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
    reenter_now();
    errno = saved;
}

void on_cont(int) {
    int saved = errno;
    reenter_now();
    errno = saved;
}

void on_crash(int sig) {
    restore_now();
    // With the default action back, the process still ends by the original signal, so its parent
    // sees the true cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

void at_exit() { restore_now(); }

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

bool open(std::string* error) {
    if (g_open) return true;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        *error = "standard input is not a terminal";
        return false;
    }
    if (pipe(g_pipe) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    for (int fd : g_pipe) {
        // Both ends are non-blocking: the handler's write cannot hang, and a reader can drain the
        // pipe until it is empty.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_saved_fl = fcntl(STDIN_FILENO, F_GETFL);
    install(SIGWINCH, on_winch, SA_RESTART);
    install(SIGIO, on_io, SA_RESTART);
    install(SIGTSTP, on_tstp, SA_RESTART);
    install(SIGCONT, on_cont, SA_RESTART);
    for (int sig : kCrashSignals) install(sig, on_crash, SA_RESETHAND | SA_NODEFER);
    // atexit() has no way to unregister, so the function is registered once even when open() and
    // close() are repeated.
    static bool registered = false;
    if (!registered) {
        std::atexit(at_exit);
        registered = true;
    }
    g_open = true;
    return true;
}

void enter() {
    if (!g_open || g_entered.load()) return;
    // Set before the terminal is touched, so that a crash halfway through the switch is still
    // undone.
    g_entered = true;
    apply_raw();
    raw_write(kEnter, sizeof kEnter - 1);
    set_async(true);
}

void leave() {
    if (!g_entered.load()) return;
    restore_now();
    // Cleared after the restore, because restore_now() returns at once when it is false.
    g_entered = false;
    fcntl(STDIN_FILENO, F_SETFL, g_saved_fl);
}

bool entered() { return g_entered.load(); }

void close() {
    if (!g_open) return;
    leave();
    // Comes after leave() has turned O_ASYNC off: where the default action of SIGIO ends the
    // process, as on Linux, a late key would otherwise kill it.
    for (int sig : {SIGWINCH, SIGIO, SIGTSTP, SIGCONT}) signal(sig, SIG_DFL);
    for (int sig : kCrashSignals) signal(sig, SIG_DFL);
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    g_open = false;
}

void pause_for_key(const std::string& prompt) {
    if (!g_open || g_entered.load()) return;
    raw_write(prompt.data(), prompt.size());
    termios keys = g_saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    bool got = false;
    while (!got && !host::exit_signal()) {
        // The wait is cut into 100 ms slices, so that a request to end is noticed even when no key
        // comes.
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int n = ::poll(&p, 1, 100);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR)) break;
        // The key, and the rest of its sequence when it sends several bytes.
        char buf[64];
        while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
            got = true;
            pollfd more{STDIN_FILENO, POLLIN, 0};
            // With VMIN at 1 another read would block, so it is tried only if more bytes arrive
            // within 30 ms.
            if (::poll(&more, 1, 30) <= 0) break;
        }
        if (!got) break;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    raw_write("\r\n", 2);
}

void size(int* rows, int* cols) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        *rows = ws.ws_row;
        *cols = ws.ws_col;
    } else {
        *rows = 24;
        *cols = 80;
    }
}

void write_all(const std::string& bytes) { raw_write(bytes.data(), bytes.size()); }

int wake_fd() { return g_pipe[0]; }

// exchange() reads and clears in one step, so a signal arriving in between is not lost.
bool take_resized() { return g_resized.exchange(false); }
bool take_redraw() { return g_redraw.exchange(false); }

}  // namespace kelp::platform::tty
