// kelp --check FILE: the problems of a source file (interp/source_check.h), one line each as
// "FILE:LINE: message [CODE]" on standard output; the other source files of its directory count
// as the rest of the program. Exit status 0 when there are none, 1 when there are, 2 when the
// file cannot be read.
#pragma once

#include <string>

namespace kelp {

int check_command(const std::string& path);

}  // namespace kelp
