// Damaged record files: each operation that meets the damage reports it and stops, leaving the
// file as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "store/record_file.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::block;
using testing::header_unit;

// Builds small broken record files by hand, unit by unit, and runs reads, writes and deletes
// against them. install writes the units, makes the file current and opens it, dropping what
// opening reports, so that a test sees the codes of its own steps. The tests then compare those
// codes, and in most cases the bytes on disk, with what is expected. Cases share the name d.klp,
// so the file list is released and reset between them; otherwise the next case could meet the
// state kept for the last one.
class RecordDamage : public testing::RecordFileTest {
protected:
    // Writes the units as the file "d.klp" and makes it current.
    void install(const std::vector<std::string>& units) {
        std::string f;
        for (const std::string& u : units) f += u;
        dir.write("d.klp", f);
        use_file("d.klp");
        count_units();   // opened
        errors.take();
    }
    std::vector<int> read_codes(uint32_t rec, size_t n) {
        read_back(rec, n);
        return errors.take();
    }
};

// Units count from the header as 0: in the first case unit 1 leads to 2 and unit 2 back to 1. In
// the large case 15 empty units fill 1 to 15, which puts the large block at 16 and the small one
// at 32.
TEST_F(RecordDamage, BrokenChainsStopEveryOperationWithoutChangingTheFile) {
    struct Case {
        const char* what;
        std::vector<std::string> units;
        int read_code;
    } cases[] = {
        {"chain loops back to its first block",
         {header_unit(3, 0, 0), block(2, 0x02, "first"), block(1, 0x00, "second")}, 107},
        {"chain loops between two further blocks",
         {header_unit(4, 0, 0), block(2, 0x02, "a"), block(3, 0x00, "b"), block(2, 0x00, "c")}, 107},
        {"next block beyond the used space",
         {header_unit(3, 0, 0), block(7000, 0x02, "first"), block(0, 0x00, "x")}, 107},
        {"large record continues in a small block",
         {header_unit(33, 0, 0), std::string(15 * 64, '\0'), block(32, 0x03, "big", 1024), block(0, 0x00, "s")}, 107},
        {"continuation is another record's first block",
         {header_unit(3, 0, 0), block(2, 0x02, "first"), block(0, 0x02, "other")}, 20112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install(c.units);
        // A one-unit second element is the record itself, at unit 1; the large case has 960 bytes
        // of filler there, so its record is at 16.
        uint32_t rec = c.units[1].size() == 64 ? 1 : 16;
        std::string before = disk("d.klp");
        // 5000 bytes is more than the sound blocks of a case hold, so the read must follow the
        // chain into the damage.
        std::vector<int> codes = read_codes(rec, 5000);
        EXPECT_EQ(codes, std::vector<int>{c.read_code});
        Value r = ref(rec, current_file_number());
        write_record(&r, "replacement", 11, 0);
        EXPECT_EQ(errors.take(), std::vector<int>{107});
        delete_record(&r);
        EXPECT_FALSE(errors.take().empty());
        EXPECT_EQ(disk("d.klp"), before);
        release_file_list(true);
        reset_file_list();
    }
}

// Large blocks start at multiples of 16 units. Four empty units put this one at unit 5, which no
// allocation would give.
TEST_F(RecordDamage, LargeBlockOffItsGridIsIllegal) {
    install({header_unit(21, 0, 0), std::string(4 * 64, '\0'), block(0, 0x03, "off grid", 1024)});
    std::string before = disk("d.klp");
    read_back(5, 100);
    // The offset in the message is hexadecimal: unit 5 * 64 = 320 = 0x140.
    EXPECT_EQ(errors.last_message(), "Illegal record flag at 140 in " + dir.dos() + "\\D.KLP");
    EXPECT_EQ(errors.take(), std::vector<int>{10111});
    clear_run_flag(RF_EXIT);
    Value r = ref(5, current_file_number());
    write_record(&r, "x", 1, 0);
    delete_record(&r);
    EXPECT_EQ(errors.take(), (std::vector<int>{10111, 10111}));
    EXPECT_EQ(disk("d.klp"), before);
}

// A free chain head counts only if its unit is in the used space and really is a freed block.
// Otherwise the new record goes to the header's next free unit, 2 or 3 here, and the live record
// must survive.
TEST_F(RecordDamage, UnsoundFreeChainHeadIsDroppedAndTheEndOfTheFileUsed) {
    struct Case {
        const char* what;
        std::vector<std::string> units;
        uint32_t expected;
    } cases[] = {
        {"small head is a live record", {header_unit(2, 1, 0), block(0, 0x02, "live")}, 2},
        {"small head is data that begins with ####",
         {header_unit(3, 2, 0), block(2, 0x02, "live"), block(0, 0x00, "####tail")}, 3},
        {"small head beyond the used space", {header_unit(2, 9, 0), block(0, 0x02, "live")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install(c.units);
        EXPECT_EQ(write_new("new"), c.expected);
        EXPECT_EQ(read_back(1, 4), "live");
        release_file_list(true);
        reset_file_list();
    }
}

// 0x7FFFFFFF units of 64 bytes would be nearly 128 GiB, while the file is a single unit long.
TEST_F(RecordDamage, HeaderThatCannotDescribeARecordFileIsRefused) {
    std::string h = header_unit(0x7FFFFFFF, 0, 0);
    dir.write("d.klp", h);
    use_file("d.klp");
    errors.take();
    EXPECT_EQ(write_new("x"), 0u);
    EXPECT_EQ(errors.take(), std::vector<int>{107});
    EXPECT_EQ(disk("d.klp"), h);
}

// A header whose used space disagrees with the file is damage: the file is left as it is (its
// header too), what can be read is read, and every write is refused, also once the file has
// been closed and opened again in the same run.
TEST_F(RecordDamage, UsedSpaceThatDisagreesWithTheFileLeavesTheFileAsItIs) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"next free unit 0 would hand out the header", header_unit(0, 0, 0)},
        {"used space far beyond the end of the file", header_unit(5000, 0, 0) + block(0, 0x02, "live")},
        {"more bytes than the used space", header_unit(2, 0, 0) + block(0, 0x02, "live") + std::string(200, 'j')},
    };
    // Error 107, and nothing but 107 (reported again by every write).
    auto damage_reported = [](const std::vector<int>& codes) {
        // all_of is true for an empty list, so the check for at least one report has to stand
        // beside it.
        return !codes.empty() && std::all_of(codes.begin(), codes.end(), [](int c) { return c == 107; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("d.klp", c.file);
        use_file("d.klp");
        // The first case is a header alone and has no record to read.
        if (c.file.size() > 64) {
            EXPECT_EQ(read_back(1, 4), "live");
        }
        EXPECT_EQ(write_new("x"), 0u);
        EXPECT_TRUE(damage_reported(errors.take()));
        close_all_record_files();
        EXPECT_EQ(write_new("x"), 0u);
        EXPECT_TRUE(damage_reported(errors.take()));
        release_file_list(true);
        // Compared after the release, so a header written while closing would show up too.
        EXPECT_EQ(disk("d.klp"), c.file);
        reset_file_list();
    }
}

}  // namespace
}  // namespace kelp
