/*
 * Turns host paths, the process's current directory among them, into upper-case backslash names on
 * drive C:.
 */
#include "store/dos_path.h"

#include <unistd.h>

#include <climits>

namespace kelp {

std::string dos_form_of(const std::string& host_path) {
    std::string r = "C:";
    if (host_path.empty() || host_path[0] != '/') r += '\\';
    for (char c : host_path) {
        if (c == '/') r += '\\';
        else if (c >= 'a' && c <= 'z') r += static_cast<char>(c - 32);
        else r += c;
    }
    // Drops one trailing backslash but keeps the bare root, so "/" gives "C:\".
    if (r.size() > 3 && r.back() == '\\') r.pop_back();
    return r;
}

std::string dos_current_directory() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return "C:\\";
    return dos_form_of(buf);
}

}  // namespace kelp
