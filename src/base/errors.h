// The one error routine. Every failure is reported with a numeric code and a message; the code
// decides the severity: 1..10000 and 20000 ordinary, 10001..19999 fatal, 20001.. an internal
// warning (ignored once running). Before the interpreter runs every error is fatal.
#pragma once

#include <cstdint>
#include <string>

namespace kelp {

enum class Severity { Ordinary, Fatal, Warning };
Severity severity_of(int code);

// Message of a code in the error table ("" for a code that is not in it).
const char* error_message(int code);

// Report with an explicit message and up to five extra texts (a null ends the list early).
void report_error(int code, const char* message, const char* e1 = nullptr, const char* e2 = nullptr,
                  const char* e3 = nullptr, const char* e4 = nullptr, const char* e5 = nullptr);
// Report with the message of the error table.
void raise_error(int code, const char* e1 = nullptr, const char* e2 = nullptr, const char* e3 = nullptr,
                 const char* e4 = nullptr, const char* e5 = nullptr);

// The operating-system error number of the last failed system call of the file layer; the
// next report takes it as errdos and clears it.
void set_os_error(int err);
int os_error();

// The interpreter shows the pending error (interp/error_display.h).
void free_error_texts();

struct ErrorState {
    int code = 0;
    int os_errno = 0;
    std::string message;       // at most 79 characters
    std::string line;          // "KEL": line being executed
    std::string position;      // "KTL": "Line %d of %s"
    // Where the line is, for the host's report of the error: its number within its method, the
    // method's header and the file the method is stored in (0 when none).
    int line_number = 0;
    std::string header;
    uint16_t line_file = 0;
    bool in_report = false;
    bool in_display = false;
    int last_fatal = 0;        // code of the fatal error that ended the run, if any
};
ErrorState& error_state();

// The line the interpreter is executing, for "Executing ..." and errline/errtop.
struct ExecutingLine {
    const char* text = nullptr;   // the line's text
    int number = 0;               // line number within its method (0 = none)
    const char* header = nullptr; // the method's header line
    uint16_t file = 0;            // the record file that holds the line (0 = none)
};
ExecutingLine& executing_line();
// Who keeps the executing line can bring executing_line() up to date only when the error
// routine reads it, instead of on every line: the routine calls this first (none by default).
void set_executing_line_source(void (*fill)());

// Sees every report with its joined message, including those the routine then ignores (tests,
// and the host's own diagnostics). None by default.
using ErrorObserver = void (*)(int code, const char* message);
void set_error_observer(ErrorObserver observer);

}  // namespace kelp
