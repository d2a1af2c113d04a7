// The print system's programs (lp, lpstat, lpoptions) and device files. A program is always
// started from an argument vector found on PATH, never through a shell, so no printer name or
// text can run a command.
#pragma once

#include <string>
#include <vector>

namespace kelp::host {

struct ProgramRun {
    int exit_code = -1;      // -1: it could not be started (or ended by a signal: 128 + signal)
    std::string output;      // its standard output (at most 64 KB kept)
    std::string errors;      // its standard error (at most 4 KB kept)
};

// Runs argv[0] (searched on PATH) with `input` on its standard input and waits for it.
// False when it could not be started; *run has the exit code and what it wrote.
bool run_program(const std::vector<std::string>& argv, const std::string& input, ProgramRun* run);

// `lpstat -e`: the print system's destinations, one a line.
std::vector<std::string> lpstat_destinations();
// `lpstat -d`: the default destination, or "" when there is none.
std::string lpstat_default_destination();
// Lines per page of a printer from its options (`lpoptions -p NAME`: lpi and media), or 0 when
// the print system does not give them.
int lp_page_lines(const std::string& printer);
// `lp -d NAME -t TITLE` with the bytes on standard input ("" NAME: the default destination).
// False, with *error, when lp could not run or exited non-zero.
bool lp_print(const std::string& printer, const std::string& title, const std::string& bytes, std::string* error);

// Writes the bytes to a device file or a plain file (appended; a file outside /dev is created
// when missing). False, with *error, when it could not be opened or took fewer bytes.
bool write_device_file(const std::string& path, const char* bytes, size_t n, std::string* error, size_t* written);

}  // namespace kelp::host
