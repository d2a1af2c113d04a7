// The command line as programs see it: words separated by single spaces (two spaces give an
// empty word). In `args`, word 1 is the program path and word 2 the first word of the command
// line; the plan below works on the command line alone, so a program path that contains a space
// cannot shift the words.
#pragma once

#include <string>
#include <vector>

namespace kelp {

std::vector<std::string> split_words(const std::string& text);

struct CommandLineLoad {
    std::string name;
    bool rebuild = false;   // rebuild the swap file after loading it, then quit
};
struct CommandLinePlan {
    std::vector<CommandLineLoad> loads;
};
// Visits the words of the command line (word 2 of args onward): options start with "-" or "/"
// and an "r" or "R" as second character sets the rebuild option; the first word, and once the
// rebuild option is set any later word, names a class file. Option words are never loaded.
CommandLinePlan plan_command_line(const std::string& command_line);

}  // namespace kelp
