// Damaged class files: 300 variants of a compiled example (examples/facts.k, with its facts, keys
// and indexed structures stored), made by a seeded generator: cut short, bytes flipped, headers
// zeroed, links of chains, free chains and the index redirected. Each runs in a process of its
// own. A variant whose structure is damaged (the record-file checks of the tests find a fault)
// may not hang (10 s), flood its output or a file, grow a file past 64 MB or end by a signal, and
// either runs as the sound file does or reports an error: one about the file, which ends the run
// with a non-zero exit status, or one that the damage caused in the program (a member or method
// that is no longer there), shown as such.
// A variant whose structure is still sound holds another program or other data (a flipped byte
// in a method's text or a stored value, a root that names a smaller tree), which nothing can
// tell from a real one: it may do anything a program may do except end by a signal other than
// the file-size limit or the time limit; such variants are counted apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/kelp_process.h"
#include "support/record_file_check.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::KelpRun;
using testing::KelpRunOptions;

uint32_t get32(const std::string& f, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(at + i < f.size() ? f[at + i] : 0);
    return v;
}
void put32(std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4 && at + i < f.size(); ++i) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// What the generator knows of the sound file: the first units of blocks, and the index nodes.
struct Layout {
    std::vector<uint32_t> blocks;       // units whose block is a first or a continuation block
    std::vector<uint32_t> nodes;        // units of index nodes
    uint32_t next_free = 0;
};

Layout layout_of(const std::string& f) {
    Layout l;
    l.next_free = get32(f, 8);
    for (uint32_t u = 1; u < l.next_free && (u + 1) * 64ull <= f.size();) {
        uint8_t flags = static_cast<uint8_t>(f[u * 64 + 4]);
        bool large = (flags & 1) && u % 16 == 0;
        l.blocks.push_back(u);
        if (large && (flags & 2) && get32(f, u * 64 + 5) % 65536 == 17) l.nodes.push_back(u);
        u += large ? 16 : 1;
    }
    return l;
}

struct Variant {
    std::string kind;
    std::string bytes;
};

std::vector<Variant> make_variants(const std::string& sound, int count, uint32_t seed) {
    std::mt19937 random(seed);
    Layout l = layout_of(sound);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % std::max<size_t>(n, 1)); };
    auto any_block = [&] { return l.blocks.empty() ? 1u : l.blocks[pick(l.blocks.size())]; };
    auto any_node = [&] { return l.nodes.empty() ? 16u : l.nodes[pick(l.nodes.size())]; };
    using Make = std::function<void(std::string&)>;
    const std::vector<std::pair<std::string, Make>> kinds = {
        {"cut at a byte", [&](std::string& f) { f.resize(pick(f.size())); }},
        {"cut at a unit", [&](std::string& f) { f.resize(64 * pick(f.size() / 64)); }},
        {"header zeroed", [&](std::string& f) { std::memset(f.data(), 0, std::min<size_t>(30, f.size())); }},
        {"magic spoiled", [&](std::string& f) { f[pick(5)] ^= static_cast<char>(1 + pick(255)); }},
        {"header field", [&](std::string& f) {
             size_t field = 8 + 4 * pick(4);
             uint32_t values[] = {0, 1, l.next_free - 1, l.next_free + 1, l.next_free * 2, 0xFFFFFFFFu, any_block(),
                                  static_cast<uint32_t>(random())};
             put32(f, field, values[pick(8)]);
         }},
        {"block header", [&](std::string& f) {
             uint32_t u = any_block();
             f[u * 64 + pick(5)] ^= static_cast<char>(1 + pick(255));
         }},
        {"chain redirected", [&](std::string& f) {
             uint32_t u = any_block();
             uint32_t values[] = {u, u - 1, any_block(), 0, l.next_free + 16, 0x7FFFFFFFu, static_cast<uint32_t>(random())};
             put32(f, u * 64, values[pick(7)]);
         }},
        {"node count", [&](std::string& f) {
             uint32_t u = any_node();
             f[u * 64 + 5 + 2] = static_cast<char>(pick(256));
         }},
        {"node link redirected", [&](std::string& f) {
             uint32_t u = any_node();
             int count = static_cast<uint8_t>(f[u * 64 + 7]);
             size_t at = u * 64 + 5 + (pick(count + 1) == 0 ? 4 : 8 + 48 * pick(std::max(count, 1)) + 44);
             uint32_t values[] = {u, get32(f, 20), any_node(), any_block(), l.next_free, static_cast<uint32_t>(random())};
             put32(f, at, values[pick(6)]);
         }},
        {"node entries shuffled", [&](std::string& f) {
             uint32_t u = any_node();
             int count = std::min<int>(static_cast<uint8_t>(f[u * 64 + 7]), 20);
             if (count < 2) return;
             size_t a = u * 64 + 13 + 48 * pick(count), b = u * 64 + 13 + 48 * pick(count);
             for (int i = 0; i < 44; ++i) std::swap(f[a + i], f[b + i]);
         }},
        {"node key bytes", [&](std::string& f) {
             uint32_t u = any_node();
             int count = std::min<int>(static_cast<uint8_t>(f[u * 64 + 7]), 20);
             f[u * 64 + 13 + 48 * pick(std::max(count, 1)) + pick(42)] ^= static_cast<char>(1 + pick(255));
         }},
        {"a byte anywhere", [&](std::string& f) { f[pick(f.size())] ^= static_cast<char>(1 + pick(255)); }},
    };
    std::vector<Variant> out;
    for (int i = 0; i < count; ++i) {
        const auto& [name, make] = kinds[static_cast<size_t>(i) % kinds.size()];
        Variant v{name, sound};
        make(v.bytes);
        out.push_back(std::move(v));
    }
    return out;
}

class DamagedFiles : public testing::RecordFileTest {};

TEST_F(DamagedFiles, NoVariantHangsFloodsOrEndsSilentlyWrong) {
    // KELP_DAMAGE_EXAMPLE names another example (its name without ".k") by hand; its header's
    // "Writes:" line names the file it writes.
    const char* chosen = std::getenv("KELP_DAMAGE_EXAMPLE");
    const std::string name = chosen && *chosen ? chosen : "facts";
    std::ifstream program(std::string(KELP_EXAMPLES_DIR) + "/" + name + ".k");
    ASSERT_TRUE(program);
    std::string source((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    std::string output = name + ".txt";
    size_t writes = source.find("| Writes:");
    if (writes != std::string::npos) {
        size_t start = source.find_first_not_of(' ', writes + 9);
        size_t end = source.find_first_of(" ,;:\n", start);
        output = source.substr(start, end - start);
    }
    dir.write(name + ".k", source);
    const std::string klp = name + ".klp";
    // The class file with everything stored, and what a run of it writes.
    ASSERT_EQ(testing::run_kelp(dir.path(), {name + ".k"}).exit_code, 0);
    KelpRun reference = testing::run_kelp(dir.path(), {klp});
    ASSERT_EQ(reference.exit_code, 0);
    const std::string sound = dir.read(klp);
    const std::string expected = dir.exists(output) ? dir.read(output) : "";

    const int count = testing::test_setting("KELP_DAMAGE_VARIANTS", 300);
    std::vector<Variant> variants =
        make_variants(sound, count, static_cast<uint32_t>(testing::test_setting("KELP_DAMAGE_SEED", 300)));
    std::map<std::string, std::map<std::string, int>> outcomes;   // kind -> outcome -> runs
    int failures = 0;
    int still_sound = 0;
    for (size_t i = 0; i < variants.size(); ++i) {
        const Variant& v = variants[i];
        bool structural = !testing::RecordFileCheck(v.bytes).run().empty();
        if (!structural) ++still_sound;
        std::string sub = "v" + std::to_string(i);
        std::string where = dir.path() + "/" + sub;
        mkdir(where.c_str(), 0755);
        dir.write(sub + "/" + klp, v.bytes);
        KelpRunOptions o;
        o.time_limit_ms = 10000;
        o.file_size_limit = 64 << 20;
        KelpRun r = testing::run_kelp(where, {klp}, o);
        std::string written = dir.exists(sub + "/" + output) ? dir.read(sub + "/" + output) : "";
        std::string outcome;
        if (r.hung) outcome = "hang";
        else if (r.signal) outcome = "signal " + std::to_string(r.signal);
        else if (r.out_bytes + r.err_bytes > (1 << 20) || written.size() > (1 << 20)) outcome = "flood";
        else if (r.exit_code != 0) outcome = "error reported";
        else if (written == expected) outcome = "ran as the sound file";
        // An error the program did not handle is shown; the exit status after such an error is
        // the run's, not the file's.
        else if (r.err.find("KELP Error") != std::string::npos) outcome = "different, error shown";
        else outcome = "different, no error";
        ++outcomes[v.kind + (structural ? "" : " (still sound)")][outcome];
        bool signalled = outcome.rfind("signal", 0) == 0;
        bool bad = structural ? (outcome == "hang" || outcome == "flood" || signalled || outcome == "different, no error")
                              : (signalled && r.signal != SIGXFSZ);
        if (bad) {
            ++failures;
            ADD_FAILURE() << "variant " << i << " (" << v.kind << "): " << outcome << "\n" << r.err.substr(0, 400);
        }
        if (bad || outcome == "hang" || outcome == "flood" || signalled) {
            // KELP_DAMAGE_KEEP names a directory that keeps the variants that failed, hung,
            // flooded or were ended by a signal.
            if (const char* keep = std::getenv("KELP_DAMAGE_KEEP")) {
                std::ofstream(std::string(keep) + "/bad" + std::to_string(i) + ".klp", std::ios::binary) << v.bytes;
            }
        }
        std::string cleanup = "rm -rf '" + where + "'";
        if (!bad && std::system(cleanup.c_str()) != 0) ADD_FAILURE() << cleanup;
    }
    std::cout << "damaged files: " << variants.size() << " variants (" << still_sound
              << " still sound in structure), " << failures << " failed" << std::endl;
    for (const auto& [kind, by] : outcomes) {
        std::cout << "  " << kind << ":";
        for (const auto& [outcome, n] : by) std::cout << " " << outcome << " " << n << ";";
        std::cout << std::endl;
    }
}

}  // namespace
}  // namespace kelp
