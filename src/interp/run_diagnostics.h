// What the host tells the person at the shell about a run, on standard error
// (host/diagnostics.h), beside the messages the program sees: a file named as the program that
// cannot be one, a program class without `start`, a byte-order mark skipped, and where in the
// source files an error happened.
#pragma once

#include <string>

#include "store/dos_name.h"

namespace kelp {

struct ProgramNames;

// A file's name as the shell user knows it: its host path, relative to the working directory
// when it lies below it.
std::string shown_path(const DosName& name);

// Before the program named on the command line (as `word`) is opened: an empty source, a source
// that holds binary data or is a class file, a class file without a class file's header, a file
// that is neither. Each is reported in one line and gives false; the file is not opened.
bool program_files_usable(const ProgramNames& names, const std::string& word);

// The program's class `cls` has no `start`: says so, with the classes and the `start` methods
// the current class file does hold.
void report_missing_start(const std::string& word, const std::string& cls);

// A UTF-8 byte-order mark was skipped at the start of a source file (said once per file).
void note_byte_order_mark(const DosName& source);

// Where the pending error happened (base/errors.h) and the methods that called it, one line
// each, every line begun with a line end: "\nprog.k:12: in wordfreq:count" and
// "\nprog.k:5: called from wordfreq:start". Lines of methods whose source is not at hand name
// the class file and the line within the method.
std::string error_place_text();

}  // namespace kelp
