// kelp-store info: the header, records by kind, free space, the index.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "file_walk.h"
#include "index_walk.h"
#include "progress.h"

namespace kelp::store_tool {

// Holds the lock while the file and then the index are walked, and prints afterwards from the
// copies in m and index. Violations are only counted here: the exit status stays kExitOk unless
// the file walk itself fails.
int run_info(const Options& o, Session& s) {
    s.lock();
    FileMap m;
    IndexSummary index;
    Extent* x = s.file();
    bool read;
    {
        // The inner block ends the progress display before anything is printed, as its destructor
        // clears the line. The total is the next free unit, read under the lock.
        ToolProgress progress("reading", x->header.next_free(), o.progress);
        read = walk_file(x, &m, [&](uint64_t n) { progress.step(n); });
        // The index walk relies on the live units and kinds that walk_file puts in the map, so it
        // is left out when that walk fails.
        if (read) walk_index(x, &m, &index);
    }
    s.unlock();
    print_errors(s.path(), s.take_errors());
    if (!read) return kExitFound;
    const FileHeader& h = m.header;
    // ordered_json keeps the keys in the order they are added here, so moving a line changes the
    // output.
    nlohmann::ordered_json j;
    j["file"] = s.path();
    j["version"] = h.version();
    j["content_flags"] = h.content();
    j["methods"] = (h.content() & CF_METHOD) != 0;
    j["key_methods"] = (h.content() & CF_KEY_METHOD) != 0;
    j["length"] = m.length;
    j["next_free_unit"] = h.next_free();
    j["small_free_chain"] = {{"head", h.small_free()}, {"blocks", m.small_free}};
    j["large_free_chain"] = {{"head", h.large_free()}, {"blocks", m.large_free}};
    j["free_bytes"] = m.free_bytes();
    j["lost_free_blocks"] = m.lost_free;
    j["index_root"] = h.index_root();
    nlohmann::ordered_json records = nlohmann::ordered_json::object();
    // The JSON lists every record kind, also those with a count of 0, while the text form below
    // leaves these out.
    for (int k = 0; k < kRecordKinds; ++k) records[record_kind_name(static_cast<RecordKind>(k))] = m.records[k];
    j["records"] = records;
    j["index"] = {{"depth", index.depth}, {"nodes", index.nodes}, {"entries", index.entries}, {"by_kind", index.by_kind}};
    j["violations"] = m.violations.size();
    if (o.json) {
        std::cout << j.dump(2) << "\n";
        return kExitOk;
    }
    std::printf("file              %s\n", s.path().c_str());
    std::printf("version           %u\n", h.version());
    std::printf("content flags     0x%02x%s%s\n", h.content(), (h.content() & CF_METHOD) ? " methods" : "",
                (h.content() & CF_KEY_METHOD) ? " key-methods" : "");
    std::printf("length            %llu bytes\n", static_cast<unsigned long long>(m.length));
    std::printf("next free unit    %u\n", h.next_free());
    std::printf("small free chain  head %u, %u blocks\n", h.small_free(), m.small_free);
    std::printf("large free chain  head %u, %u blocks\n", h.large_free(), m.large_free);
    // The temporary string behind c_str() lives until the end of the whole printf call, so the
    // pointer stays valid while it is printed.
    std::printf("free space        %llu bytes%s\n", static_cast<unsigned long long>(m.free_bytes()),
                m.lost_free ? (" (and " + std::to_string(m.lost_free) + " freed blocks on no chain)").c_str() : "");
    std::printf("index root        %u\n", h.index_root());
    std::printf("records          ");
    for (int k = 0; k < kRecordKinds; ++k)
        if (m.records[k]) std::printf(" %s %u", record_kind_name(static_cast<RecordKind>(k)), m.records[k]);
    std::printf("\n");
    std::printf("index             depth %d, %u nodes, %llu entries\n", index.depth, index.nodes,
                static_cast<unsigned long long>(index.entries));
    // Without entries the line is left out. by_kind is a std::map, so the kinds come out sorted by
    // name.
    if (!index.by_kind.empty()) {
        std::printf("entries          ");
        for (const auto& [kind, n] : index.by_kind) std::printf(" %s %llu", kind.c_str(), static_cast<unsigned long long>(n));
        std::printf("\n");
    }
    if (!m.violations.empty())
        std::printf("violations        %zu (see kelp-store check)\n", m.violations.size());
    return kExitOk;
}

}  // namespace kelp::store_tool
