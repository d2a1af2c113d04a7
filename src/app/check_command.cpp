#include "app/check_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interp/source_check.h"
#include "interp/source_files.h"
#include "interp/source_outline.h"

namespace kelp {

int check_command(const std::string& path) {
    std::vector<std::string> lines;
    if (!read_source_file(path, &lines)) {
        std::fprintf(stderr, "kelp: %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    // The other source files of the directory are the rest of the program: their classes and
    // methods are known. One that cannot be read is left out.
    std::vector<std::string> paths = sources_beside(path);
    std::vector<SourceOutline> outlines;
    outlines.reserve(paths.size());
    SourceSet beside;
    for (const std::string& other : paths) {
        std::vector<std::string> other_lines;
        if (!read_source_file(other, &other_lines)) continue;
        outlines.push_back(outline_source(other_lines));
        beside.add(&other, &outlines.back());
    }
    std::vector<SourceProblem> problems = check_source(lines, beside);
    for (const SourceProblem& p : problems)
        std::printf("%s:%d: %s [%d]\n", path.c_str(), p.line, p.message.c_str(), p.code());
    return problems.empty() ? 0 : 1;
}

}  // namespace kelp
