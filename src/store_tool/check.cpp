// kelp-store check: every rule of file_walk.h and index_walk.h, one line per violation.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "file_walk.h"
#include "index_walk.h"
#include "progress.h"

namespace kelp::store_tool {

// Both walks write into one FileMap while the lock is held, the index walk after the file walk,
// and the report is printed from that map once the lock is gone. The result is kExitFound for
// violations and also for a file that could not be read.
int run_check(const Options& o, Session& s) {
    s.lock();
    FileMap m;
    IndexSummary index;
    bool read = false;
    {
        Extent* x = s.file();
        ToolProgress progress("checking", x->header.next_free(), o.progress && !o.quiet);
        read = walk_file(x, &m, [&](uint64_t n) { progress.step(n); });
        // The index walk is given the map that walk_file has filled, so it is left out when the
        // file walk fails.
        if (read) walk_index(x, &m, &index);
    }
    s.unlock();
    // Damage the library found while opening the file is one of the violations below as well.
    std::vector<LibraryError> errors = s.take_errors();
    errors.erase(std::remove_if(errors.begin(), errors.end(), [](const LibraryError& e) { return e.code == 107; }),
                 errors.end());
    print_errors(s.path(), errors);
    if (!read) {
        std::fprintf(stderr, "kelp-store: %s: the file could not be read whole\n", s.path().c_str());
        return kExitFound;
    }
    // The walks note violations pass by pass, not by unit. The stable sort brings them into unit
    // order and keeps the order of discovery within a unit, so a "grid" note from the block scan
    // stays ahead of notes the later chain passes made for that unit.
    std::stable_sort(m.violations.begin(), m.violations.end(),
                     [](const Violation& a, const Violation& b) { return a.unit < b.unit; });
    bool sound = m.violations.empty();
    if (o.json) {
        nlohmann::ordered_json j;
        j["file"] = s.path();
        j["sound"] = sound;
        j["units"] = m.end;
        // The counts per kind are 32 bits wide; they are summed in 64 bits.
        uint64_t records = 0;
        for (uint32_t n : m.records) records += n;
        j["records"] = records;
        j["index_entries"] = index.entries;
        j["violations"] = nlohmann::ordered_json::array();
        for (const Violation& v : m.violations)
            j["violations"].push_back({{"unit", v.unit}, {"rule", v.rule}, {"message", v.message}});
        std::cout << j.dump(2) << "\n";
    } else if (!o.quiet) {
        for (const Violation& v : m.violations)
            std::printf("%s:%u: %s: %s\n", s.path().c_str(), v.unit, v.rule.c_str(), v.message.c_str());
        if (sound) std::printf("%s: sound (%u units, %llu index entries)\n", s.path().c_str(), m.end,
                               static_cast<unsigned long long>(index.entries));
        else std::printf("%s: %zu violations\n", s.path().c_str(), m.violations.size());
    }
    return sound ? kExitOk : kExitFound;
}

}  // namespace kelp::store_tool
