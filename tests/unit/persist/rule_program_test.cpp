// Rules and keys used by Kelp methods through the interpreter, in a class file made current:
// a rule structure made with New, its members assigned and read with ->, the built-ins called
// with it and walks written as While loops. A false fnd is 0, which is null.
#include <gtest/gtest.h>

#include "interp/stack.h"
#include "object/writing.h"
#include "object/class_indexes.h"
#include "store/index_key.h"
#include "store/record_file.h"
#include "support/interp.h"
#include "support/temp_dir.h"
#include "store/object_model_link.h"

namespace kelp {
namespace {

// Rebuilds the file list around facts.klp for each test, so that the Rule and Key built-ins have a
// class file to keep their entries in.
class RuleProgramTest : public testing::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        name_swap_file();
        reset_file_list();
        add_class_file(1, false, "facts.klp");
        link_object_model({.sweep_file_references = nullptr, .place_key_object = place_key_object});
    }
    void TearDown() override {
        // The order mirrors SetUp: frames are popped while the class file is still listed, and the
        // base fixture is torn down last.
        pop_all_frames(0);
        release_file_list(false);
        InterpTest::TearDown();
    }
    // As a member it is constructed before SetUp runs and destroyed only after TearDown, so the
    // directory outlasts the file list.
    testing::TempDir dir;
};

TEST_F(RuleProgramTest, FactsAndKeysAddedFoundWalkedAndDeleted) {
    // The program reuses w throughout, and a successful call overwrites its members with the entry
    // found, so att, val and prob are cleared before the search for banana. Setting fnd to 0 makes
    // the later Rule:Next start afresh, like Find.
    load("facts:start\n"
         "  New rule:r, rule:w, rule:k\n"
         "  r->type = 5\n"
         "  Facts:Add(r, \"apple\", \"color\", \"red\", 40)\n"
         "  Facts:Add(r, \"apple\", \"color\", \"green\", 80)\n"
         "  Facts:Add(r, \"apricot\", \"color\", \"orange\", 0)\n"
         "  Facts:Add(r, \"banana\", \"color\", \"yellow\", 0)\n"
         "  w->type = 5\n"
         "  w->obj = \"apr\"\n"
         "  w->klen = 1\n"
         "  Rule:Find(w)\n"
         "  t:log(\"prefix\", w->obj, w->val, w->fnd)\n"
         "  w->obj = \"apple\"\n"
         "  Rule:Find(w)\n"
         "  While w->fnd\n"
         "    t:log(\"next\", w->val, w->prob)\n"
         "    Rule:Next(w)\n"
         "  w->klen = 0\n"
         "  w->obj = \"banana\"\n"
         "  w->att = \"\"\n"
         "  w->val = \"\"\n"
         "  w->prob = 0\n"
         "  Rule:Find(w)\n"
         "  While w->fnd\n"
         "    t:log(\"prev\", w->obj, w->val)\n"
         "    Rule:Prev(w)\n"
         "  w->obj = \"apple\"\n"
         "  w->att = \"\"\n"
         "  w->val = \"\"\n"
         "  Rule:Del(w)\n"
         "  Rule:Del(w)\n"
         "  Rule:Del(w)\n"
         "  t:log(\"deleted\", w->fnd)\n"
         "  w->fnd = 0\n"
         "  Rule:Next(w)\n"
         "  t:log(\"left\", w->obj)\n"
         "  k->type = 6\n"
         "  k->obj = \"w\"\n"
         "  k->str = \"Hello World\"\n"
         "  k->ptr = 7\n"
         "  Key:Add(k)\n"
         "  k->str = \"HELLO\"\n"
         "  k->ptr = 0\n"
         "  k->klen = 2\n"
         "  Key:Find(k)\n"
         "  t:log(\"key\", k->str, k->ptr)\n"
         "  Key:Del(k)\n"
         "  Key:Find(k)\n"
         "  t:log(\"key gone\", k->fnd)\n"
         "  Struct:Find(\"rule\", \"obj\", \"x\")\n"
         "\n"
         "facts:add(r, obj, att, val, prob)\n"
         "  r->obj = obj\n"
         "  r->att = att\n"
         "  r->val = val\n"
         "  r->prob = prob\n"
         "  Rule:Add(r)\n");
    call("facts", "start");
    // Green precedes red because the entry stores 127 - prob ahead of val: 80 gives 47 and 40
    // gives 87. Only two apple facts exist, so the third Rule:Del finds nothing and fnd logs as
    // null; the search from "apple" then lands on apricot. Key text is stored lower-cased, so
    // "HELLO" with klen 2 matches as a prefix and the find fills in ptr 7.
    EXPECT_EQ("prefix|apricot|orange|1\n"
              "next|green|80\n"
              "next|red|40\n"
              "prev|banana|yellow\n"
              "prev|apricot|orange\n"
              "prev|apple|red\n"
              "prev|apple|green\n"
              "deleted|null\n"
              "left|apricot\n"
              "key|hello world|7\n"
              "key gone|null",
              log_joined());
    // Struct:Find is the last statement of start, so its error cannot cut short the log compared
    // above.
    EXPECT_TRUE(saw_error(501));
}

}  // namespace
}  // namespace kelp
