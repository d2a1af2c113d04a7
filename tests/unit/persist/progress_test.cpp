// The progress display: the title, the percentage redrawn once per hundredth of the total, DONE.
#include "persist/progress.h"

#include <gtest/gtest.h>

#include "base/ui_port.h"

#include <string>
#include <vector>

namespace kelp {
namespace {

// What the progress display wrote into its message window, "COLUMN:TEXT" each.
class ProgressUi : public UiPort {
public:
    ProgressUi() { set_ui(this); }
    ~ProgressUi() override { set_ui(nullptr); }
    void write_message(int column, const char* text) override { writes.push_back(std::to_string(column) + ":" + text); }
    std::vector<std::string> writes;
};

class ProgressTest : public ::testing::Test {
protected:
    ProgressUi ui;
    std::vector<std::string>& writes() { return ui.writes; }
};

TEST_F(ProgressTest, TitlePercentagesOncePerHundredthAndDone) {
    struct Case {
        uint32_t total;
        size_t redraws;          // of the percentage, while n runs from 1 to the total
        std::string first, last;
    } cases[] = {
        {300, 100, "34:  0", "34: 99"},
        {5, 5, "34: 20", "34: 99"},      // fewer steps than a hundred: every one is drawn
        {0, 1, "34: 99", "34: 99"},      // nothing to count: no division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        writes().clear();
        Progress p;
        p.start("Writing File", c.total);
        EXPECT_EQ(writes(), (std::vector<std::string>{"0:Writing File", "37:%"}));
        writes().clear();
        for (uint32_t n = 1; n <= (c.total ? c.total : 1); ++n) p.step(n);
        ASSERT_EQ(writes().size(), c.redraws);
        EXPECT_EQ(writes().front(), c.first);
        EXPECT_EQ(writes().back(), c.last);
        if (c.total >= 100) {
            p.step(1);   // not beyond the progress reached
            EXPECT_EQ(writes().size(), c.redraws);
        }
        p.end();
        EXPECT_EQ(writes().back(), "34:DONE");
    }
}

}  // namespace
}  // namespace kelp
