// The command line as programs see it: words separated by single spaces (two spaces give an
// empty word). In `args`, word 1 is the program path and word 2 the first word of the command
// line. The plan below works on the words as the shell passed them, so the program's name is one
// word whatever it holds (a path with a space); the words after it are joined and split again
// the way programs expect.
#pragma once

#include <string>
#include <vector>

namespace kelp {

std::vector<std::string> split_words(const std::string& text);
// The words from `from` on, joined by single spaces.
std::string join_words(const std::vector<std::string>& words, size_t from = 0);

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
CommandLinePlan plan_command_line(const std::vector<std::string>& words);

// The parameters of `start`: the words after the first (word 3 of args onward, options
// included), split at single spaces.
std::vector<std::string> program_parameters(const std::vector<std::string>& words);

}  // namespace kelp
