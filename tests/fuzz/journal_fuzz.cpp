// libFuzzer target: the input is the journal left beside a sound record file by a process that
// ended inside a commit. The header's magic, state and sums, and the sums of the runs, are made
// right by the target, so that the input decides the lengths, units and bytes that the rollback
// writes back; the file is then opened (which rolls the journal back) and the operations of the
// record file exercise run over whatever the rollback made of it.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target journal_fuzz
//   ./build-fuzz/tests/fuzz/journal_fuzz -max_total_time=60
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/run_state.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "store/record_journal.h"
#include "support/record_file_exercise.h"
#include "support/standalone_runtime.h"

namespace {

std::string g_file;
std::string g_sound;   // the record file the journal belongs to

bool start() {
    std::string dir;
    if (!kelp::testing::start_standalone_runtime("kelp-fuzz", &dir)) return false;
    g_file = dir + "/fuzz.klp";
    // A sound file with records of both sizes and an index, as a run leaves it.
    kelp::add_class_file(2, false, g_file.c_str());
    kelp::testing::exercise_current_record_file(27);
    kelp::reset_file_list();
    FILE* f = std::fopen(g_file.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) g_sound.append(buf, n);
    std::fclose(f);
    std::atexit([] {
        kelp::release_file_list(false);
        kelp::files_stop();
        kelp::memory_release_all();
    });
    return true;
}

void write(const std::string& path, const uint8_t* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (n) std::fwrite(data, 1, n, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = start();
    if (!ready) return 0;
    std::vector<uint8_t> j(data, data + size);
    if (j.size() >= kJournalHeaderSize) {
        std::memcpy(j.data(), kJournalMagic, 8);
        j[8] = 1;
        j[9] = j[10] = j[11] = 0;
        // The length to cut back to: within a little of the sound file's.
        uint64_t length;
        std::memcpy(&length, j.data() + 16, 8);
        length %= g_sound.size() + 4096;
        std::memcpy(j.data() + 16, &length, 8);
        uint32_t header_sum = journal_sum(2166136261u, j.data(), 36);
        std::memcpy(j.data() + 36, &header_sum, 4);
        uint32_t salt;
        std::memcpy(&salt, j.data() + 12, 4);
        for (size_t at = kJournalHeaderSize; at + 8 <= j.size();) {
            uint32_t first, count;
            std::memcpy(&first, j.data() + at, 4);
            std::memcpy(&count, j.data() + at + 4, 4);
            count = count % kJournalRunUnits + 1;
            first %= static_cast<uint32_t>(g_sound.size() / 64 + 32);
            std::memcpy(j.data() + at, &first, 4);
            std::memcpy(j.data() + at + 4, &count, 4);
            size_t bytes = static_cast<size_t>(count) * 64;
            if (at + 8 + bytes + 4 > j.size()) break;
            uint32_t s = journal_sum(journal_run_sum_start(salt), j.data() + at, 8 + bytes);
            std::memcpy(j.data() + at + 8 + bytes, &s, 4);
            at += 8 + bytes + 4;
        }
    }
    write(g_file, reinterpret_cast<const uint8_t*>(g_sound.data()), g_sound.size());
    write(g_file + "-journal", j.data(), j.size());
    add_class_file(2, false, g_file.c_str());
    uint32_t seed = static_cast<uint32_t>(size);
    for (size_t i = 0; i < size && i < 64; ++i) seed = seed * 31 + data[i];
    testing::exercise_current_record_file(seed);
    reset_file_list();
    clear_run_flag(RF_ERROR_PENDING | RF_EXIT);
    run().quit = 0;
    run().stop = 0;
    run().storage_failed = 0;
    return 0;
}
