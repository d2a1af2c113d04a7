// The cursor over an item text finds every item as find_item finds it, in rising order (the one
// pass of loading), after stepping back, and past the last item.
#include "object/item_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelp {
namespace {

TEST(ItemCursor, FindsWhatFindItemFinds) {
    const std::string texts[] = {"", "one", "\x01", "a\x01\x01" "bc\x01", "\x01x\x01y\x01\x01z"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        ItemCursor cursor(t.data(), t.size());
        // Rising (every item, then past the end), then back to the start and on again.
        const int order[] = {0, 1, 2, 3, 4, 5, 6, 1, 0, 3, 3, 6, 2};
        for (int i : order) {
            const char* s1 = nullptr;
            const char* s2 = nullptr;
            size_t n1 = 0, n2 = 0;
            bool f1 = find_item(t.data(), t.size(), i, &s1, &n1);
            bool f2 = cursor.find(i, &s2, &n2);
            ASSERT_EQ(f1, f2) << "item " << i;
            if (f1) {
                EXPECT_EQ(s1, s2) << "item " << i;
                EXPECT_EQ(n1, n2) << "item " << i;
            }
        }
    }
}

}  // namespace
}  // namespace kelp
