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
//   - a `parent:` that names no class declared in the file, in the source files beside it or
//     built in;
//   - a method or class declared twice (the later one is the one kept);
//   - a call of a method of a built-in class (Str:, File:, Kelp:, ...) that neither the built-in
//     table nor the source files have, where the method lookup would look (the class, its
//     parents, the root class `kelp`);
//   - a call with more than 10 arguments.
//
// Each finding has its code and message in one table (interp/check_codes.h). Calls are read in the
// lines that run as code: the lines of a block that follows a call (a window definition, a text)
// are data, and so are a `New` line's names.
#pragma once

#include <string>
#include <vector>

#include "interp/check_codes.h"

namespace kelp {

class SourceSet;

struct SourceProblem {
    int line = 0;     // line of the file, from 1
    int column = 0;   // column of the line, from 1 (0: the line as a whole)
    int width = 0;    // how many characters from the column the problem covers (0: one, or the line)
    CheckKind kind = CheckKind::NotClosed;
    std::string message;
    int code() const { return check_code(kind).code; }
};

// The problems of a source file given as its lines (without their line ends), in line order. The
// file is checked on its own, or with the other files of its program (their classes and methods
// count as known); `beside` must not hold the file itself.
std::vector<SourceProblem> check_source(const std::vector<std::string>& lines);
std::vector<SourceProblem> check_source(const std::vector<std::string>& lines, const SourceSet& beside);

}  // namespace kelp
