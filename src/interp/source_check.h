// Checking a source file without running it: the mistakes that make a program do something else
// than its text suggests, found from the text alone (kelp --check; an editor's language support
// asks the same).
//
//   - parentheses, brackets and quotes that do not pair up within a line;
//   - a line in column 1 that looks like a statement: it starts a new method instead;
//   - a method named like a built-in (it takes the built-in's place) or like a keyword;
//   - tabs and spaces mixed in the indentation so that a line's block depends on the width of a
//     tab (Kelp's tabs are 8 columns wide, an editor's often 4);
//   - a keyword as a parameter;
//   - a `parent:` that names no class the file declares, has methods of, or that is built in;
//   - a method or class declared twice (the later one is the one kept).
#pragma once

#include <string>
#include <vector>

namespace kelp {

struct SourceProblem {
    int line = 0;     // line of the file, from 1
    int column = 0;   // column of the line, from 1 (0: the line as a whole)
    std::string message;
};

// The problems of a source file given as its lines (without their line ends), in line order.
std::vector<SourceProblem> check_source(const std::vector<std::string>& lines);

}  // namespace kelp
