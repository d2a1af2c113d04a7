/*
 * Lists a scratch directory of known names, sizes and times through arr_dir and compares the whole
 * result as one string joined with "|". The width argument picks the form: 9 gives padded names, 0
 * gives lines with size, date and time, and the word "subdir" as path asks for directories and
 * mapped drives instead of files. The matching and exclusion rules behind the listings are then
 * checked on their own, with plain strings and no files.
 */
#include "lib/array_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include "object/array.h"
#include "store/dos_name.h"
#include "support/builtin_call.h"
#include "support/arrays.h"
#include "support/runtime.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::call;
using testing::I;
using testing::kMissing;
using testing::S;

class ArrayDirTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        dir_ = std::make_unique<testing::TempDir>();
        // The mixed case shows that listings turn names to upper case. The contents matter for
        // their length only: 5 and 12 bytes appear in the detailed listing.
        dir_->write("Alpha.txt", "12345");
        dir_->write("beta.TXT", "twelve bytes");
        dir_->write("Gamma.k", "");
        dir_->write("readme", "r");
        dir_->write("old.bak", "b");
        dir_->mkdir("SubOne");
        dir_->mkdir("subTwo");
        dir_->write("SubOne/inner.txt", "i");
        // 5 March 2024, 14:07:09 local time.
        std::tm tm{};
        // Years count from 1900 and months from 0, so 124 and 2 mean March 2024.
        tm.tm_year = 124;
        tm.tm_mon = 2;
        tm.tm_mday = 5;
        tm.tm_hour = 14;
        tm.tm_min = 7;
        tm.tm_sec = 9;
        // A negative value lets mktime work out whether daylight saving time applies, so the hour
        // stays 14 in the local zone of the machine.
        tm.tm_isdst = -1;
        time_t when = mktime(&tm);
        for (const char* f : {"Alpha.txt", "beta.TXT", "Gamma.k", "readme", "old.bak"}) {
            // The first entry is the access time and the second the modification time; both get
            // the same moment.
            struct timespec times[2] = {{when, 0}, {when, 0}};
            utimensat(AT_FDCWD, dir_->host(f).c_str(), times, 0);
        }
    }
    void TearDown() override {
        // The scratch directory goes before the runtime is torn down, the reverse of the order in
        // SetUp.
        dir_.reset();
        forget_array_page();
        RuntimeTest::TearDown();
    }
    std::string listing(testing::Arg path, testing::Arg exclusions, int width) {
        Value* r = call(arr_dir, {path, exclusions, I(width)});
        return testing::items_of(r ? object_of(r) : nullptr, '|');
    }
    std::unique_ptr<testing::TempDir> dir_;
};

TEST_F(ArrayDirTest, FilesInNameOrder) {
    struct Case {
        testing::Arg path, exclusions;
        // Shorter names are filled with blanks up to this width: README gets three at width 9. The
        // blanks are part of the expected text.
        int width;
        std::string lines;
    } cases[] = {
        {S("*.*"), kMissing, 9, "ALPHA.TXT|BETA.TXT |GAMMA.K  |OLD.BAK  |README   "},
        {kMissing, kMissing, 9, "ALPHA.TXT|BETA.TXT |GAMMA.K  |OLD.BAK  |README   "},   // no pattern: all
        {S("*"), kMissing, 9, "ALPHA.TXT|BETA.TXT |GAMMA.K  |OLD.BAK  |README   "},
        {S("*.txt"), kMissing, 9, "ALPHA.TXT|BETA.TXT "},
        {S("?ETA.*"), kMissing, 9, "BETA.TXT "},
        {S("readme.*"), kMissing, 9, "README   "},              // no extension matches ".*"
        {S("*.*"), S("bak,txt"), 9, "GAMMA.K  |README   "},
        {S("*.*"), S("BAK,"), 9, "ALPHA.TXT|BETA.TXT |GAMMA.K  "},   // an empty item: names without "."
        {S("SubOne\\*.*"), kMissing, 9, "INNER.TXT"},
        {S("nothing.*"), kMissing, 9, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lines, listing(c.path, c.exclusions, c.width));
}

TEST_F(ArrayDirTest, ListingLines) {
    // Sizes are aligned on the right, so 5 and 12 end in the same column, and the date reads
    // month-day-year.
    EXPECT_EQ("ALPHA.TXT             5 03-05-24 14:07:09|BETA.TXT             12 03-05-24 14:07:09",
              listing(S("*.txt"), kMissing, 0));
}

TEST_F(ArrayDirTest, SubdirectoriesThenDrives) {
    // Listing directories must leave the current directory as it was, so it is noted here and
    // compared after the calls.
    std::string before = dos_current_directory();
    // The parent entry comes first and plain files are left out. Unlike file names, these entries
    // are not padded: "[..]" stays four characters at width 8.
    EXPECT_EQ("[..]|[SUBONE]|[SUBTWO]", listing(S("subdir"), kMissing, 8));
    EXPECT_EQ(before, dos_current_directory());
    // Mapped drives follow the directories in letter order. The earlier listing shows none because
    // nothing was mapped yet.
    ASSERT_TRUE(map_drive('D', dir_->host("SubOne")));
    ASSERT_TRUE(map_drive('Q', dir_->host("subTwo")));
    EXPECT_EQ("[..]|[SUBONE]|[SUBTWO]|[-D-]|[-Q-]", listing(S("SUBDIR"), kMissing, 8));

    // The path is applied as a change of directory first; the current directory is given back
    // afterwards.
    EXPECT_EQ("", listing(S("SubOne"), kMissing, 0));
    EXPECT_EQ(before, dos_current_directory());
}

TEST_F(ArrayDirTest, PatternsAndExclusions) {
    struct Case {
        const char* pattern;
        const char* name;
        // The pattern must cover the whole name, ignoring case: "?" takes exactly one character,
        // so "?.c" fails on ab.c, and "*.c" fails on x.cpp. "*.*" also accepts a name without a
        // dot.
        bool matches;
    } patterns[] = {
        {"*.*", "Alpha.txt", true}, {"*.*", "readme", true},   {"*.TXT", "beta.txt", true},
        {"a*.k", "Alpha.k", true},  {"a*.k", "beta.k", false}, {"?.c", "ab.c", false},
        {"*.c", "x.cpp", false},    {"x*y", "xay", true},      {"x*y", "xa", false},
    };
    for (const Case& c : patterns) EXPECT_EQ(c.matches, dir_pattern_matches(c.pattern, c.name)) << c.pattern << " " << c.name;
    struct Exclusion {
        const char* name;
        const char* list;
        // True means the name stays in the listing. An item excludes extensions that begin with
        // it, so "bak" drops a.bakery and "tx" drops a.txt. An empty item drops names without a
        // dot, and "." is dropped even with an empty list.
        bool passes;
    } exclusions[] = {
        {".", "", false},          {"..", "", true},           {"a.bak", "bak", false},
        {"a.BAK", "obj,bak", false}, {"a.bakery", "bak", false}, {"a.txt", "bak", true},
        {"readme", ",", false},    {"readme", "bak", true},    {"a.txt", "tx", false},
    };
    for (const Exclusion& c : exclusions) EXPECT_EQ(c.passes, dir_name_passes(c.name, c.list)) << c.name << " " << c.list;
}

}  // namespace
}  // namespace kelp
