// Objects a method makes with New and lets go of are freed once nothing reaches them; objects
// that something still holds stay, whatever holds them.
#include <gtest/gtest.h>

#include "base/memory.h"
#include "object/dropped_objects.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

class DroppedObjectsTest : public InterpTest {};

// A method with a local made 5,000 times: the blocks in use stay where they were after the
// first hundred calls (before, every call left its structure behind).
TEST_F(DroppedObjectsTest, ALocalMadeOnEveryCallDoesNotPileUp) {
    load(
        "d:go(n)\n"
        "  New i, s\n"
        "  For (i = 1 Thru n)\n"
        "    s = D:Step(s, i)\n"
        "  t:log(s)\n"
        "d:step(s, i)\n"
        "  New t, u\n"
        "  t->x = i\n"
        "  u = t\n"
        "  Return s + u->x % 3\n");
    call("d", "go", {"100"});
    uint32_t after_hundred = memory_stats().far_count;
    call("d", "go", {"5000"});
    EXPECT_EQ(log_joined(), "100\n5001");
    EXPECT_LT(memory_stats().far_count, after_hundred + 600);
    EXPECT_GT(dropped_objects_freed(), 4000u);
}

// Every place that can hold a structure made in a called method keeps it: the return value, a
// variable of the caller, a member of the caller's structure, an array element, a global, a
// parameter passed by reference, a chain of locals, and the objects those reach.
TEST_F(DroppedObjectsTest, ObjectsSomethingStillHoldsStay) {
    load(
        "class:box v next\n"
        "d:go\n"
        "  New i, kept, holder, a, r, last\n"
        "  holder = D:Box(0)\n"
        "  For (i = 1 Thru 700)\n"
        "    kept = D:Box(i)\n"
        "    holder->next = D:Chain(i)\n"
        "    a[i % 5 + 1] = D:Box(i * 2)\n"
        "    Mem:Ptr->keep = D:Box(i * 3)\n"
        "    D:Into(*r, i)\n"
        "    last = D:Box(i)\n"
        "    last->next = D:Box(i + 1)\n"
        "  t:log(kept->v, holder->next->v, holder->next->next->v, a[1]->v, a[5]->v)\n"
        "  t:log(Mem:Ptr->keep->v, r->v, last->next->v)\n"
        "d:box(v)\n"
        "  New box:b\n"
        "  b->v = v\n"
        "  Return b\n"
        "d:chain(v)\n"
        "  New box:head, box:tail\n"
        "  head->v = v\n"
        "  tail->v = v + 1000\n"
        "  head->next = tail\n"
        "  Return head\n"
        "d:into(*p, v)\n"
        "  New box:b\n"
        "  b->v = v * 7\n"
        "  p = b\n");
    call("d", "go");
    EXPECT_EQ(log_joined(), "700|700|1700|1400|1398\n2100|4900|701");
    EXPECT_TRUE(error_codes().empty());
    EXPECT_GT(dropped_objects_freed(), 1000u);
}

// While a built-in runs program code with an object it was handed (Arr:Sort's command here,
// sorting an array that only its argument holds), nothing is collected.
TEST_F(DroppedObjectsTest, NothingIsCollectedWhileABuiltInRunsProgramCode) {
    load(
        "d:go\n"
        "  t:log(D:Sorted())\n"
        "d:sorted\n"
        "  New a\n"
        "  Arr:Sort(D:Made(), \"D:Key(element)\")\n"
        "  Return Mem:Ptr->seen\n"
        "d:made\n"
        "  New a, i\n"
        "  For (i = 1 Thru 12)\n"
        "    a[i] = D:Box(i)\n"
        "  Return a\n"
        "d:box(v)\n"
        "  New b\n"
        "  b->v = v\n"
        "  Return b\n"
        "d:key(e)\n"
        "  New i, junk\n"
        "  For (i = 1 Thru 40)\n"
        "    junk = D:Box(i)\n"
        "  Mem:Ptr->seen = Mem:Ptr->seen + e->v\n"
        "  Return 0 - e->v\n");
    call("d", "go");
    EXPECT_TRUE(error_codes().empty());
    EXPECT_EQ(log_joined(), "78");
}

}  // namespace
}  // namespace kelp::testing
