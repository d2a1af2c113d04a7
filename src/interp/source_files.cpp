/*
 * Reads a source file whole, in binary mode so that its line ends and end-of-file mark reach the
 * splitter unchanged, and separately lists the sources next to it. A file that does not open gives
 * false; a directory walk that fails gives the names found so far.
 */
#include "interp/source_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kelp {

std::vector<std::string> split_source_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == 26) break;
        if (c == 10 || c == 13) {
            lines.push_back(line);
            line.clear();
            // CR LF counts as one line end, so "a\r\n\nb" gives "a", "" and "b".
            if (c == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10) ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line end; a closing line end adds no empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool read_source_file(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *lines = split_source_lines(bytes);
    return true;
}

std::vector<std::string> sources_beside(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    // A bare name has an empty parent path, so the directory is taken from the absolute form.
    fs::path self = fs::absolute(path, ec);
    if (ec) return out;
    fs::path dir = self.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::string ext = p.extension().string();
        if (ext != ".k" && ext != ".K") continue;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || p == self) continue;
        out.push_back(p.string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kelp
