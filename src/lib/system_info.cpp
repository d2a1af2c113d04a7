/*
 * Answers one query word with a fact about the host or the running program. The word is tested
 * against the known names in turn, then for an "env:" prefix; an unknown word, failed disk query
 * or unset variable gives null.
 */
#include "lib/system_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "object/builtins.h"
#include "base/run_state.h"
#include "base/memory.h"
#include "host/system.h"
#include "store/record_file.h"

namespace kelp {

namespace {
// Open class files not counting the swap file; supplied by the record file list.
}  // namespace


// Only a nonzero multiple of 10 is shortened, and only once: 6.22 and 5.0 stay as they are.
std::string dos_version_text(int major, int minor) {
    if (minor != 0 && minor % 10 == 0) minor /= 10;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d.%d", major, minor);
    return buf;
}

Value* kelp_info(Value* const* args) {
    const char* word = text_of(args[0]);
    if (!word) return nullptr;
    // Copied because the text of a number lives in a shared conversion buffer.
    std::string w = word;
    auto is = [&](const char* name) { return name_equal(w.c_str(), name); };
    if (is("diskfree") || is("diskcap")) {
        host::DiskSpace d = host::system().disk_space(".");
        if (!d.ok) return nullptr;
        uint64_t bytes = is("diskfree") ? d.free_bytes : d.total_bytes;
        // Kilobytes in 32 bits, as the figure has always been computed.
        return result_int(static_cast<int32_t>(static_cast<uint32_t>(bytes / 1024)));
    }
    if (is("dosver")) {
        int major = 0, minor = 0;
        // Only the first two numbers are read, so "10.0.5" gives 10 and 0; what cannot be read
        // stays 0.
        std::sscanf(host::system().os_version().c_str(), "%d.%d", &major, &minor);
        return result_text(dos_version_text(major, minor).c_str());
    }
    if (is("windows")) return result_true();
    if (is("numfiles")) return result_int(class_file_count());
    if (is("memfree")) return result_int(estimated_free_kb());
    if (is("stacklevel")) {
        RunState& rs = run();
        // From the debugger job, the level at which the program stopped.
        uint16_t level = rs.current_job == 1 ? rs.jobs[0].stack_level : rs.stack_level;
        return result_int(level);
    }
    if (w.size() >= 4 && (w[0] == 'E' || w[0] == 'e') && (w[1] == 'N' || w[1] == 'n') &&
        (w[2] == 'V' || w[2] == 'v') && w[3] == ':') {
        std::string name = w.substr(4);
        // The name is looked up in upper case: "env:Path" asks for PATH.
        for (char& c : name) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        const char* value = std::getenv(name.c_str());
        if (!value) return nullptr;
        return result_text(value);
    }
    return nullptr;
}

}  // namespace kelp
