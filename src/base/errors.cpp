// The error routine: severity, the held-back ordinary error and its display, fatal errors.
#include "base/errors.h"

#include "host/attention.h"

#include <cstdio>
#include <cstring>

#include "base/run_state.h"
#include "host/diagnostics.h"
#include "ui/platform/platform.h"

namespace kelp {

namespace {
// Turns each failure into a joined message and sorts it by code and run state into ignored, held
// or fatal. An ordinary error is stored in the shared error state with the executing line and
// marked pending, while a fatal one is shown at once and sets the flags that unwind the run. The
// line source is called before the executing line is read, so its owner need not update it
// constantly.
ErrorState g_error;
ExecutingLine g_executing;
void (*g_fill_executing)() = nullptr;
ErrorObserver g_observer = nullptr;
int g_os_error = 0;
constexpr size_t kMessageMax = 79;

void show_fatal(const std::string& message) {
    std::string text = message;
    if (g_executing.text && *g_executing.text) {
        text += "\nExecuting ";
        text += g_executing.text;
    }
    if (platform::has_host())
        platform::host().message_box("Error", text, platform::MessageBoxKind::Ok,
                                     platform::MessageBoxIcon::Exclamation);
    else
        host::report("Error: " + text);
}
}  // namespace

ErrorState& error_state() { return g_error; }
ExecutingLine& executing_line() { return g_executing; }
void set_executing_line_source(void (*fill)()) { g_fill_executing = fill; }
void set_error_observer(ErrorObserver observer) { g_observer = observer; }
void set_os_error(int err) { g_os_error = err; }
int os_error() { return g_os_error; }

Severity severity_of(int code) {
    // The gaps on either side count as ordinary: 10000 and 20000 are neither fatal nor warnings.
    if (code >= 10001 && code <= 19999) return Severity::Fatal;
    if (code >= 20001) return Severity::Warning;
    return Severity::Ordinary;
}

void report_error(int code, const char* message, const char* e1, const char* e2, const char* e3, const char* e4,
                  const char* e5) {
    RunState& rs = run();
    // Drops a failure raised while an earlier report is being shown or stored, which would
    // otherwise recurse.
    if (g_error.in_report) return;
    if (g_fill_executing) g_fill_executing();
    std::string msg = message ? std::string(message).substr(0, kMessageMax) : std::string();
    const char* extras[5] = {e1, e2, e3, e4, e5};
    for (const char* e : extras) {
        if (!e) break;
        // Keeps the result within 79 characters: after 70, an extra of 8 fits and one of 9 is
        // skipped whole, though a later shorter one may still be added.
        if (msg.size() + 1 + std::strlen(e) < kMessageMax + 1) {
            msg += ' ';
            msg += e;
        }
    }
    if (g_observer) g_observer(code, msg.c_str());
    // Once a fatal error has ended the run, whatever fails while the run unwinds (often the same
    // step again, for every object it had left) is not shown as well.
    if (rs.fatal) return;
    if (rs.running() && code > 20000) return;
    // The first pending error is kept, since later ones are often its consequences; codes 10000
    // and 20000 still replace it.
    if (rs.running() && (rs.flags & RF_ERROR_PENDING) && code < 10000) return;
    g_error.in_report = true;

    // Before the run starts even a warning code such as 20326 takes this path.
    if (!rs.running() || severity_of(code) == Severity::Fatal) {
        g_error.code = code;
        g_error.message = msg;
        g_error.last_fatal = code;
        show_fatal(msg);
        free_error_texts();
        rs.fatal = 1;
        // An exit code set earlier is kept.
        if (rs.exit_code == 0) rs.exit_code = 1;
        // The run unwinds as for an exit request; the run loop (or start-up) then shuts down.
        rs.quit = 1;
        rs.stop = 1;
        rs.flags |= RF_EXIT;
        g_error.in_report = false;
        return;
    }

    set_error_pending();
    g_error.line = g_executing.text ? g_executing.text : "";
    g_error.position.clear();
    g_error.line_number = g_executing.number;
    g_error.header = g_executing.header ? g_executing.header : "";
    g_error.line_file = g_executing.file;
    if (g_executing.number > 0 && g_executing.header) {
        std::string header = g_executing.header;
        size_t paren = header.find('(');
        if (paren != std::string::npos) header.resize(paren);
        char buf[300];
        std::snprintf(buf, sizeof buf, "Line %d of %s", g_executing.number, header.c_str());
        g_error.position = buf;
    }
    g_error.code = code;
    g_error.os_errno = g_os_error;
    // Cleared so that a later, unrelated error does not carry this number.
    g_os_error = 0;
    g_error.message = msg;
    g_error.in_report = false;
}

void raise_error(int code, const char* e1, const char* e2, const char* e3, const char* e4, const char* e5) {
    report_error(code, error_message(code), e1, e2, e3, e4, e5);
}

void free_error_texts() {
    g_error.line.clear();
    g_error.position.clear();
    g_error.header.clear();
}


}  // namespace kelp
