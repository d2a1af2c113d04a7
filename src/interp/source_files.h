// Source files read from disk for checking and for the editor support: their lines as the source
// reader splits them, and the other source files of a program (those in the same directory).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelp {

// The lines of a source file's bytes: ended by CR, LF or CR LF; an end-of-file mark (26) ends
// the file.
std::vector<std::string> split_source_lines(std::string_view bytes);
// Reads a file's lines; false (errno set) when it cannot be read.
bool read_source_file(const std::string& path, std::vector<std::string>* lines);
// The source files (".k", in any letter case) of the directory that holds `path`, other than
// `path` itself, sorted by name.
std::vector<std::string> sources_beside(const std::string& path);

}  // namespace kelp
