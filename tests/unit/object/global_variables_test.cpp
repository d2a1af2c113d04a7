// The global variables structure: Kelp:Global and Mem:Ptr, the interpreter's globals, the
// error globals and the write-back at the reset between runs.
#include "object/global_variables.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "interp/globals.h"
#include "base/run_state.h"
#include "object/elements.h"
#include "support/object_store.h"

namespace kelp {
namespace {

using testing::new_structure;
using testing::ref_of;

// The structure is forgotten before the base teardown runs, while the store it was made in is
// still there.
class GlobalsTest : public testing::ObjectStoreTest {
protected:
    void TearDown() override {
        forget_global_structure();
        ObjectStoreTest::TearDown();
    }
};

// Both builtins are called through the table with all arguments null, and each result is copied
// before the next call, so the comparison is between two values and not two looks at one returned
// pointer.
TEST_F(GlobalsTest, OneStructurePinnedInTheSwapFile) {
    Value* args[kMaxBuiltinArgs] = {};
    Value a, b;
    copy_value(&a, kGlobalBuiltins[0].fn(args));
    copy_value(&b, kGlobalBuiltins[1].fn(args));
    EXPECT_TRUE(equal(&a, &b)) << "Kelp:Global and Mem:Ptr give the same structure";
    EXPECT_EQ(1, a.file());
    EXPECT_FALSE(a.memlink());
    Image* g = global_image();
    ASSERT_NE(nullptr, g);
    EXPECT_TRUE(g->head.tf() & F_PINNED);
    EXPECT_STREQ("kelp", text_of(&g->elements[0].label));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(GlobalsTest, InterpreterGlobalsLiveInIt) {
    set_global_text("path", "C:\\WORK\\A LONGER PATH");
    set_global_int("count", 12);
    EXPECT_EQ("C:\\WORK\\A LONGER PATH", global_text("path"));
    EXPECT_EQ(12, int_of(global_value("count")));
    EXPECT_EQ("", global_text("missing"));
    EXPECT_EQ(nullptr, global_value("missing"));
    EXPECT_STREQ("C:\\WORK\\A LONGER PATH", element_text(global_structure(), "PATH")) << "a member like any other";
    // The flush writes the structure before it empties the caches.
    Value g;
    // Writing has to come before drop_cached_objects: with the cached image gone, the read of
    // "path" that follows can only be answered from the stored record.
    copy_value(&g, global_structure());
    write_value(&g);
    drop_cached_objects();
    EXPECT_EQ("C:\\WORK\\A LONGER PATH", global_text("path"));
}

// Clearing removes the names instead of setting them to zero or empty: afterwards errnum gives
// nullptr, just like a global that was never set.
TEST_F(GlobalsTest, ErrorGlobals) {
    raise_error(745, "Foo:Bar");
    set_os_error(0);
    set_error_globals(false);
    EXPECT_EQ(745, int_of(global_value("errnum")));
    EXPECT_EQ("Cannot find method Foo:Bar", global_text("errmsg"));
    set_error_globals(true);
    EXPECT_EQ(nullptr, global_value("errnum"));
    EXPECT_EQ("", global_text("errmsg"));
}

TEST_F(GlobalsTest, WriteBackCopiesObjectsIntoTheSwapFile) {
    Image* c = new_structure("c");
    Value cv = ref_of(c);
    set_element_text(&cv, "name", "from the class file");
    write_value(&cv);
    // Shows that the object starts outside file 1; otherwise the check after write_back_globals
    // would hold without any copying.
    ASSERT_EQ(class_file, cv.file());
    set_element_value(global_structure(), "keep", &cv);
    write_back_globals();
    Value kept;
    copy_value(&kept, element_value(global_structure(), "keep"));
    EXPECT_EQ(1, kept.file()) << "the only file a reset keeps";
    EXPECT_EQ("from the class file", std::string(element_text(&kept, "name")));
    drop_cached_objects();
    Value again;
    // Read a second time with the caches dropped, this shows that the changed reference was itself
    // written to the swap file, not just altered in the cached structure.
    copy_value(&again, element_value(global_structure(), "keep"));
    EXPECT_EQ(1, again.file());
    EXPECT_TRUE(errors.take().empty());
}

}  // namespace
}  // namespace kelp
