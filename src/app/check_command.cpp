#include "app/check_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "interp/source_check.h"

namespace kelp {

namespace {

// The lines of a file as the source reader takes them: ended by CR, LF or CR LF; an end-of-file
// mark (26) ends the file.
std::vector<std::string> file_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    for (; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == 26) break;
        if (c == 10 || c == 13) {
            lines.push_back(line);
            line.clear();
            if (c == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10) ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

int check_command(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kelp: %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SourceProblem> problems = check_source(file_lines(bytes));
    for (const SourceProblem& p : problems) std::printf("%s:%d: %s\n", path.c_str(), p.line, p.message.c_str());
    return problems.empty() ? 0 : 1;
}

}  // namespace kelp
