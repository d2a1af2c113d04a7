// The consistency walk used by the flush stress test finds what it is there to find.
#include "support/record_file_check.h"

#include <gtest/gtest.h>

#include "support/record_files.h"

namespace kelp {
namespace {

using testing::block;
using testing::freed_small;
using testing::header_unit;

// run() returns a description of what it found, empty for a sound file. The table holds sound
// files too, so a check that objects to everything fails as well.
TEST(RecordFileCheck, FindsChainsThatDoNotAddUp) {
    struct Case {
        const char* what;
        std::string file;
        bool sound;
    };
    const std::string record = block(0, 0x02, "abc");
    // header_unit(3, 2, 0) means next free unit 3 and free chain head 2, so units 1 and 2 must
    // both be accounted for, here by the record and the freed block. In the last case unit 2 is
    // reached from the record and from the free chain.
    const Case cases[] = {
        {"one record and one freed block", header_unit(3, 2, 0) + record + freed_small(0), true},
        {"the free chain runs into a record", header_unit(3, 1, 0) + record + freed_small(0), false},
        {"a unit no chain holds", header_unit(3, 0, 0) + record + block(0, 0x00, "xyz"), false},
        {"a chain that leaves the used space", header_unit(2, 0, 0) + block(9, 0x02, "abc"), false},
        {"an index root that is no record", header_unit(3, 2, 0, 2) + record + freed_small(0), false},
        {"used space past the end of the file", header_unit(4, 0, 0) + record, false},
        {"a continuation block whose data begins with the freed mark",
         header_unit(3, 0, 0) + block(2, 0x02, "abc") + block(0, 0x00, "####xyz"), true},
        {"a record that runs into a freed block", header_unit(3, 2, 0) + block(2, 0x02, "abc") + freed_small(0), false},
    };
    for (const Case& c : cases) {
        std::string found = testing::RecordFileCheck(c.file).run();
        EXPECT_EQ(c.sound, found.empty()) << c.what << ": " << found;
    }
}

}  // namespace
}  // namespace kelp
