// Random and truncated record files: every operation meets them without a crash or a hang,
// and the interpreter's own memory stays sound (the suite also runs under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "store/btree.h"
#include "store/record_file.h"
#include "support/record_file_exercise.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::header_unit;
using testing::pattern;

class RecordFuzz : public testing::RecordFileTest {
protected:
    // A sound file with records of both sizes, freed blocks and an index of three levels.
    std::string sound_file() {
        use_file("base.klp");
        for (int i = 0; i < 40; ++i) {
            Value r{};
            std::string data = pattern(static_cast<size_t>(20 + (i * 97) % 1500));
            write_record(&r, data.data(), data.size(), 0);
            Value obj{}, att{};
            itok(&obj, i);
            itok(&att, i % 7);
            index_add('r', 100, nullptr, &r, nullptr, nullptr, &att, &obj);
            if (i % 5 == 0) delete_record(&r);
        }
        for (int i = 0; i < 300; ++i) {
            Value obj{};
            itok(&obj, 1000 + i);
            index_add('y', 100, nullptr, nullptr, nullptr, nullptr, nullptr, &obj);
        }
        release_file_list(true);
        reset_file_list();
        return disk("base.klp");
    }
    void run_on(const std::string& bytes, uint32_t seed) {
        dir.write("f.klp", bytes);
        use_file("f.klp");
        testing::exercise_current_record_file(seed);
        release_file_list(true);
        reset_file_list();
        clear_run_flag(RF_ERROR_PENDING | RF_EXIT);
        run().quit = 0;
        run().stop = 0;
    }
};

TEST_F(RecordFuzz, DamagedTruncatedAndRandomFilesNeverCrashOrHang) {
    const std::string base = sound_file();
    ASSERT_GT(base.size(), 20000u);
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    run_on(base, 0);
    const uint32_t far_blocks = memory_stats().far_count, near_blocks = memory_stats().near_count;
    for (uint32_t round = 0; round < 300; ++round) {
        std::string f = base;
        switch (round % 6) {
        case 0:   // scattered bytes changed
            for (size_t k = 1 + pick(12); k > 0; --k) f[pick(f.size())] = static_cast<char>(rng());
            break;
        case 1:   // cut anywhere
            f.resize(pick(f.size()));
            break;
        case 2:   // one unit of garbage
            for (size_t u = pick(f.size() / 64), k = 0; k < 64; ++k) f[u * 64 + k] = static_cast<char>(rng());
            break;
        case 3:   // header fields pointing anywhere within the file
            for (size_t at : {8u, 12u, 16u, 20u})
                testing::put32(f, at, static_cast<uint32_t>(pick(f.size() / 64 + 40)));
            break;
        case 4:   // links of blocks pointing anywhere
            for (size_t k = 0; k < 6; ++k)
                testing::put32(f, pick(f.size() / 64) * 64, static_cast<uint32_t>(pick(f.size() / 64 + 8)));
            break;
        default:  // random bytes behind a sound header
            f = header_unit(static_cast<uint32_t>(2 + pick(60)), static_cast<uint32_t>(pick(60)),
                            static_cast<uint32_t>(pick(4) * 16), static_cast<uint32_t>(pick(4) * 16));
            for (size_t k = pick(4000); k > 0; --k) f += static_cast<char>(rng());
            break;
        }
        run_on(f, round);
    }
    // Nothing of what the operations allocated stays behind.
    EXPECT_EQ(memory_stats().far_count, far_blocks);
    EXPECT_EQ(memory_stats().near_count, near_blocks);
}

}  // namespace
}  // namespace kelp
