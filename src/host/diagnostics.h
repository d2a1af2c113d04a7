// Reports for the person at the shell, on standard error: message boxes of headless runs and the
// host's own diagnostics (a missing `start`, where an error happened, a file that is no program),
// beside the messages programs see, never instead of them.
//
// A report repeated in a row is shown three times; the repeats after that are only counted, and
// the count is shown ("... 17,362 more times") when another report comes or the run ends.
// Output the console still holds is written first, so that the two streams keep their order on
// a terminal.
#pragma once

#include <cstdio>
#include <string>

namespace kelp::host {

constexpr int kRepeatsShown = 3;

// One report: a line, or several separated by "\n" (no line end needed at the end).
void report(const std::string& text);
// Shows the count of repeats not shown yet (at the end of the run).
void end_reports();

// "17,362": a count with thousands separators.
std::string counted(unsigned long n);

// For tests: the stream written to instead of standard error (nullptr: standard error again);
// forgets the last report.
void set_report_stream(std::FILE* out);

}  // namespace kelp::host
