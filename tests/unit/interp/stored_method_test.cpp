// Methods whose texts are stored in a class file: their lines are read from their blocks, and
// a flush that drops the cached lines in the middle of a method does not lose its place.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "object/text.h"
#include "object/writing.h"
#include "support/interp.h"
#include "support/object_store.h"

namespace kelp::testing {
namespace {

class StoredMethodTest : public InterpFixture<ObjectStoreTest> {
protected:
    void SetUp() override {
        InterpFixture<ObjectStoreTest>::SetUp();
    }
    void TearDown() override {
        InterpFixture<ObjectStoreTest>::TearDown();
    }
    // A method written into the class file, entered for lookup by its stored Value.
    void store_method(const char* cls, const char* method, const std::string& source) {
        Image* first = nullptr;
        Image* last = nullptr;
        std::istringstream in(source);
        std::string line;
        while (std::getline(in, line)) {
            last = add_line(line.c_str(), last);
            if (!first) first = last;
        }
        CurrentFile current(class_file);
        write_text(first);
        Value v;
        copy_value(&v, &first->head);
        ASSERT_FALSE(v.memlink());
        enter_memory_method(cls, method, &v);
    }
};

TEST_F(StoredMethodTest, AFlushInTheMiddleOfALoopKeepsItsPlace) {
    // t:flush: what the flush does to the record cache (the frames stay; the lines go).
    static const BuiltinEntry flush[] = {
        {"t", "flush",
         [](Value* const*) -> Value* {
             drop_cached_objects();
             return nullptr;
         },
         0},
        {nullptr, nullptr, nullptr, 0}};
    enter_builtin_table(flush);
    store_method("test", "go",
                 "test:go\n"
                 "  New i, s\n"
                 "  s = \"n\"\n"
                 "  i = 0\n"
                 "  While i < 3\n"
                 "    ++i\n"
                 "    t:flush\n"
                 "    s = s + Test:Twice(i)\n"
                 "  t:log(s)");
    store_method("test", "twice",
                 "test:twice(x)\n"
                 "  t:flush\n"
                 "  Return x * 2");
    uint32_t freed_before = text_image_epoch();
    call("test", "go");
    EXPECT_EQ(log_joined(), "n246");
    EXPECT_GT(text_image_epoch(), freed_before + 6) << "the line images were dropped and read again";
    EXPECT_TRUE(error_codes().empty());
}

// The memory check of a While keyword may flush: the lines of the running method are released
// and read again, and the loop goes on from its head line found again, not from line images
// taken before the check. The flush here also pushes what it released out of the memory
// layer's quarantine, so that a line image used after it is a use after free.
TEST_F(StoredMethodTest, AFlushInTheMemoryCheckOfAWhileKeepsItsPlace) {
    static const BuiltinEntry want[] = {
        {"t", "want",
         [](Value* const* a) -> Value* {
             set_run_flag(RF_FLUSH_WANTED);
             return a[0];
         },
         1},
        {nullptr, nullptr, nullptr, 0}};
    enter_builtin_table(want);
    static int flushes = 0;
    flushes = 0;
    set_flush_request([] {
        ++flushes;
        drop_cached_objects();
        for (int k = 0; k < 600; ++k) far_free("test", far_alloc(16, "test"));
        clear_run_flag(RF_FLUSH_WANTED);
    });
    store_method("test", "go",
                 "test:go\n"
                 "  New i, s\n"
                 "  s = \"n\"\n"
                 "  i = 0\n"
                 "  While t:want(i < 3)\n"
                 "    ++i\n"
                 "    s = s + i\n"
                 "  While t:want(i < 5)\n"
                 "    ++i\n"
                 "  t:log(s, i)");
    call("test", "go");
    set_flush_request(nullptr);
    EXPECT_EQ(log_joined(), "n123|5");
    EXPECT_GE(flushes, 5);
    EXPECT_TRUE(error_codes().empty());
}

// An error still pending when a line begins is shown first; the program's error handler may
// flush, dropping the line's image: the line runs from its text all the same. (The handler
// also has the dropped blocks leave the allocator's quarantine and be handed out again, as
// the flush's own work does, so that a line image used after it was dropped shows.)
TEST_F(StoredMethodTest, AnErrorHandlerThatFlushesBeforeALineRunsLeavesTheLineToRun) {
    static int handled = 0;
    static std::vector<void*> reused;
    handled = 0;
    // t:churn: the flush's work on the record cache and the allocator.
    static const BuiltinEntry churn[] = {
        {"t", "churn",
         [](Value* const*) -> Value* {
             ++handled;
             drop_cached_objects();
             for (int k = 0; k < 600; ++k) far_free("test", far_alloc(16, "test"));
             for (size_t size = 1; size <= 300; ++size) reused.push_back(far_alloc(size, "test"));
             return nullptr;
         },
         0},
        {nullptr, nullptr, nullptr, 0}};
    enter_builtin_table(churn);
    store_method("error", "else",
                 "error:else(code)\n"
                 "  t:churn\n"
                 "  Return True");
    store_method("test", "go",
                 "test:go\n"
                 "  t:log(\"first\")\n"
                 "  t:log(\"second\")");
    raise_error(741, "x", "?");   // pending until the next line shows it
    call("test", "go");
    for (void* b : reused) far_free("test", b);
    reused.clear();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(log_joined(), "first\nsecond");
}

}  // namespace
}  // namespace kelp::testing
