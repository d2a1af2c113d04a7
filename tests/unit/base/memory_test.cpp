/*
 * Checks the block allocator through its public calls: far and near blocks, the reusing pair for
 * stack blocks, temporary buffers, handles, the memory check and the two reports. A typical test
 * takes a snapshot with memory_stats, allocates or releases, and compares the counters with the
 * snapshot, so blocks that the runtime already holds do not disturb it. Deliberate misuse shows up
 * as an error code, which the fixture's observer leaves in last_code. The flush tests put a
 * counting function in place of the real flush and must take it out again, because that hook and
 * the run flags are shared state.
 */
#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstring>
#include <vector>

#include "host/attention.h"
#include "support/runtime.h"
#include "ui/platform/platform.h"

namespace kelp {
namespace {

// Records the latest reported error code. The observer is a lambda without captures, so it cannot
// reach a member of the test object; the code lives in a function static instead, which outlasts
// one test and is therefore set to 0 in SetUp.
class MemoryTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        set_error_observer([](int code, const char*) { last_code() = code; });
        last_code() = 0;
    }
    void TearDown() override {
        // The observer goes first, so reports made while the runtime shuts down no longer reach
        // this fixture.
        set_error_observer(nullptr);
        RuntimeTest::TearDown();
    }
    static int& last_code() {
        static int c = 0;
        return c;
    }
};

// A block without data still costs 35 bytes in far_bytes, and its marker 'k' is at p[0], the place
// just past zero bytes of data.
TEST_F(MemoryTest, ZeroByteBlockCountsHeaderOnly) {
    MemoryStats before = memory_stats();
    char* p = static_cast<char*>(far_alloc(0, "Zero"));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(before.far_count + 1, memory_stats().far_count);
    EXPECT_EQ(before.far_bytes + 35, memory_stats().far_bytes);
    EXPECT_EQ('k', p[0]) << "the trailing marker sits right after the header";
    EXPECT_EQ(0u, block_size(p));
    far_free("T", p);
    EXPECT_EQ(before.far_count, memory_stats().far_count);
    EXPECT_EQ(before.far_bytes, memory_stats().far_bytes);
}

TEST_F(MemoryTest, DataIsZeroFilledAndTagged) {
    char* p = static_cast<char*>(far_alloc(64, "Zeroed"));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(0, p[i]);
    EXPECT_STREQ("Zeroed", block_tag(p));
    EXPECT_EQ(64u, block_size(p));
    far_free("T", p);
}

TEST_F(MemoryTest, BlocksGivenOutAgainAreLikeNewOnes) {
    // More blocks of one size than the quarantine holds: the first ones released come back for
    // later requests of that size, and must look like new blocks then.
    std::vector<char*> blocks;
    for (int i = 0; i < 800; ++i) {
        char* p = static_cast<char*>(far_alloc(40, "Dirty"));
        ASSERT_NE(nullptr, p);
        // Filling the data with a nonzero byte is what gives the later zero check its meaning: a
        // reused block that was not cleared would show 0x5A.
        std::memset(p, 0x5A, 40);
        blocks.push_back(p);
    }
    for (char* p : blocks) far_free("T", p);
    // Taken after the 800 releases, so the differences below count just the second round of
    // blocks.
    MemoryStats before = memory_stats();
    for (int i = 0; i < 800; ++i) {
        // Even rounds ask for a far block and odd rounds for a near one, 400 of each. All 800 came
        // from far_alloc before, so a block's former kind must not show in block_is_far or in the
        // counters.
        char* p = static_cast<char*>(i % 2 ? near_alloc(40, "Again") : far_alloc(40, "Again"));
        ASSERT_NE(nullptr, p);
        for (int k = 0; k < 40; ++k) ASSERT_EQ(0, p[k]) << "block " << i;
        EXPECT_EQ(40u, block_size(p));
        EXPECT_STREQ("Again", block_tag(p));
        EXPECT_EQ(i % 2 == 0, block_is_far(p));
        blocks[static_cast<size_t>(i)] = p;
    }
    EXPECT_EQ(before.far_count + 400, memory_stats().far_count);
    EXPECT_EQ(before.near_count + 400, memory_stats().near_count);
    EXPECT_EQ(before.far_bytes + 400 * (40 + kBlockOverhead), memory_stats().far_bytes);
    // A block given out again is released once, and a second release is still reported.
    for (int i = 0; i < 800; ++i) {
        // The release has to match the kind of the block: odd indexes are near, even ones far.
        if (i % 2) near_free("T", blocks[static_cast<size_t>(i)]);
        else far_free("T", blocks[static_cast<size_t>(i)]);
    }
    last_code() = 0;
    // Index 798 is even, so this is a far block, and it was the last far one released in the loop
    // above.
    far_free("T", blocks[798]);
    EXPECT_EQ(20326, last_code());
    EXPECT_EQ(before.far_count, memory_stats().far_count);
}

TEST_F(MemoryTest, FrameBlocksTakenBackAreLikeNewOnes) {
    // The stash of the stack's blocks: what its release and its reuse show must be what
    // far_free and far_alloc show.
    auto newest = [] {
        // Gives the data pointer of the first block the walk visits. The callback has no captures
        // and gets the address of first through ctx; it stores a pointer while first is still
        // null, so later blocks leave it alone. Calling that block the newest relies on the walk
        // starting at the latest allocation, which the comparison with elements2 below confirms.
        const void* first = nullptr;
        for_each_block([](void* ctx, const void* data, size_t, const char*, bool) {
            auto* f = static_cast<const void**>(ctx);
            if (!*f) *f = data;
        }, &first);
        return first;
    };
    MemoryStats start = memory_stats();
    char* image = static_cast<char*>(far_alloc_reusing(43, "Stack"));
    char* elements = static_cast<char*>(far_alloc_reusing(176, "Array Words"));
    ASSERT_TRUE(image && elements);
    EXPECT_EQ(start.far_count + 2, memory_stats().far_count);
    EXPECT_EQ(start.far_bytes + 43 + 176 + 2 * kBlockOverhead, memory_stats().far_bytes);
    std::memset(image, 0x5A, 43);
    std::memset(elements, 0x5A, 176);
    // The handle has to be taken while the block lives; it is kept to show that it stops resolving
    // at the release and stays dead after the reuse.
    uint32_t old_handle = block_handle(image);
    // The two are released in the opposite order of their allocation, as a stack would do it.
    far_free_for_reuse("KQW", elements);
    far_free_for_reuse("KFR", image);
    EXPECT_EQ(start.far_count, memory_stats().far_count);
    EXPECT_EQ(start.far_bytes, memory_stats().far_bytes);
    EXPECT_FALSE(block_is_live(image));
    EXPECT_EQ(nullptr, handle_block(old_handle));
    EXPECT_NE(static_cast<const void*>(image), newest()) << "a released block leaves the block list";
    // Released twice while it waits: reported, no counter moves.
    MemoryStats before = memory_stats();
    last_code() = 0;
    far_free_for_reuse("KFR", image);
    EXPECT_EQ(20326, last_code());
    EXPECT_EQ(before.far_count, memory_stats().far_count);
    EXPECT_EQ(before.far_bytes, memory_stats().far_bytes);

    // Same sizes and tags as before, so the waiting blocks can serve these requests. The test does
    // not demand the same addresses; it demands what a new block shows: zeroed data, the right tag
    // and size, first place in the list and a fresh handle.
    char* image2 = static_cast<char*>(far_alloc_reusing(43, "Stack"));
    char* elements2 = static_cast<char*>(far_alloc_reusing(176, "Array Words"));
    ASSERT_TRUE(image2 && elements2);
    EXPECT_EQ(start.far_count + 2, memory_stats().far_count);
    EXPECT_EQ(start.far_bytes + 43 + 176 + 2 * kBlockOverhead, memory_stats().far_bytes);
    EXPECT_EQ(static_cast<const void*>(elements2), newest());
    for (int k = 0; k < 43; ++k) ASSERT_EQ(0, image2[k]);
    for (int k = 0; k < 176; ++k) ASSERT_EQ(0, elements2[k]);
    EXPECT_STREQ("Stack", block_tag(image2));
    EXPECT_EQ(176u, block_size(elements2));
    uint32_t new_handle = block_handle(image2);
    EXPECT_NE(old_handle, new_handle);
    EXPECT_EQ(nullptr, handle_block(old_handle));
    EXPECT_EQ(static_cast<void*>(image2), handle_block(new_handle));
    // An overrun is reported and the block kept, as far_free does.
    elements2[176] = 'x';
    last_code() = 0;
    far_free_for_reuse("KQW", elements2);
    EXPECT_EQ(20328, last_code());
    EXPECT_TRUE(block_is_live(elements2));
    // Index 176 is the first byte past 176 bytes of data, where the marker sits. With 'k' back in
    // place the next release passes the check and the counters can return to their start.
    elements2[176] = 'k';
    far_free_for_reuse("KQW", elements2);
    far_free_for_reuse("KFR", image2);
    EXPECT_EQ(start.far_count, memory_stats().far_count);
    EXPECT_EQ(start.far_bytes, memory_stats().far_bytes);
}

// The second release of one block reports 20326 for far and 20330 for near. The snapshot is taken
// between the two releases, so a second decrement of a count or of far_bytes would show.
TEST_F(MemoryTest, DoubleReleaseReportsAndChangesNoCounter) {
    struct Case {
        bool far;
        int code;
    } cases[] = {{true, 20326}, {false, 20330}};
    for (const Case& c : cases) {
        void* p = c.far ? far_alloc(16, "Twice") : near_alloc(16, "Twice");
        c.far ? far_free("A", p) : near_free("A", p);
        MemoryStats before = memory_stats();
        last_code() = 0;
        c.far ? far_free("B", p) : near_free("B", p);
        EXPECT_EQ(c.code, last_code());
        EXPECT_EQ(before.far_count, memory_stats().far_count);
        EXPECT_EQ(before.near_count, memory_stats().near_count);
        EXPECT_EQ(before.far_bytes, memory_stats().far_bytes);
    }
}

// Writing p[8] in an 8-byte block destroys the marker, 'k' for far and 'n' for near. The release
// then reports and leaves the block live, so it can be repaired and released properly. last_code
// is not cleared between the two rounds, but their codes differ, so the first round's code cannot
// satisfy the second.
TEST_F(MemoryTest, OverrunIsReportedAndBlockKept) {
    struct Case {
        bool far;
        int code;
    } cases[] = {{true, 20328}, {false, 20331}};
    for (const Case& c : cases) {
        char* p = static_cast<char*>(c.far ? far_alloc(8, "Over") : near_alloc(8, "Over"));
        p[8] = 'x';   // one byte past the end
        MemoryStats before = memory_stats();
        c.far ? far_free("R", p) : near_free("R", p);
        EXPECT_EQ(c.code, last_code());
        EXPECT_EQ(before.far_count, memory_stats().far_count);
        EXPECT_EQ(before.near_count, memory_stats().near_count);
        EXPECT_TRUE(block_is_live(p)) << "an overrun block is not released";
        p[8] = c.far ? 'k' : 'n';
        c.far ? far_free("R", p) : near_free("R", p);
        EXPECT_FALSE(block_is_live(p));
    }
}

TEST_F(MemoryTest, TemporaryBufferBoundary) {
    char local[40];
    void* a = temp_near(38, local, sizeof local);   // 38 + 1 < 40: the local area
    EXPECT_EQ(static_cast<void*>(local), a);
    temp_release(a, local);
    void* b = temp_near(39, local, sizeof local);   // 39 + 1 == 40: the heap
    EXPECT_NE(static_cast<void*>(local), b);
    EXPECT_STREQ("TMP Buffer", block_tag(b));
    // The request for 39 bytes became a block of 40, which is the same extra byte that made it too
    // large for the local area.
    EXPECT_EQ(40u, block_size(b));
    temp_release(b, local);
    EXPECT_FALSE(block_is_live(b));
}

// A handle is stable while its block lives, and resolves to null after the release, as do 0 and
// kHandleInvalid. The 10,000 rounds at the end go well past the 4096 released positions after
// which positions are given out again, so an old handle must stay dead even when its position has
// a new owner.
TEST_F(MemoryTest, HandlesResolveOnlyWhileTheBlockLives) {
    void* p = far_alloc(10, "H");
    uint32_t h = block_handle(p);
    EXPECT_NE(0u, h);
    EXPECT_EQ(h, block_handle(p));
    EXPECT_EQ(p, handle_block(h));
    far_free("H", p);
    EXPECT_EQ(nullptr, handle_block(h));
    EXPECT_EQ(nullptr, handle_block(0));
    EXPECT_EQ(nullptr, handle_block(kHandleInvalid));
    // Many blocks later, the old handle still names nothing.
    for (int i = 0; i < 10000; ++i) {
        void* q = far_alloc(4, "H2");
        block_handle(q);
        far_free("H2", q);
    }
    EXPECT_EQ(nullptr, handle_block(h));
}

TEST_F(MemoryTest, ReleasedHandlePositionsComeBackOldestFirst) {
    // Past 4096 released positions the oldest one is given out again, under a new generation;
    // enough rounds that the queue of released positions wraps around its storage.
    std::vector<void*> blocks;
    std::vector<uint32_t> handles;
    // The 5000 blocks are held together, so they occupy 5000 different positions. Releasing them
    // in order then puts more than 4096 positions in the queue, with that of handles[0] ahead of
    // that of handles[1] and so on.
    for (int i = 0; i < 5000; ++i) {
        blocks.push_back(far_alloc(4, "Q"));
        handles.push_back(block_handle(blocks.back()));
    }
    for (void* p : blocks) far_free("Q", p);
    // Each round takes the oldest position and puts it back at the end of the queue. With 4800
    // rounds for 5000 queued positions, round i still meets the position of handles[i] and not one
    // that was returned in this loop.
    for (int i = 0; i < 4800; ++i) {
        void* p = far_alloc(4, "R");
        uint32_t h = block_handle(p);
        ASSERT_EQ(handle_position(handles[i]), handle_position(h)) << i;
        ASSERT_NE(handles[i], h);
        ASSERT_EQ(nullptr, handle_block(handles[i]));
        ASSERT_EQ(p, handle_block(h));
        far_free("R", p);
    }
}

TEST_F(MemoryTest, MemoryCheckAsksForFlushPastTwoThousandBlocks) {
    static int flushes;
    flushes = 0;
    set_flush_request([] { ++flushes; });
    clear_run_flag(RF_FLUSH_WANTED);
    std::vector<void*> blocks;
    while (memory_stats().far_count <= 2000) blocks.push_back(far_alloc(4, "Many"));
    memory_check(0);
    EXPECT_EQ(1, flushes);
    EXPECT_TRUE(run_flag(RF_FLUSHED_MEM));
    // The count is still past 2,000 here, and the check must nevertheless return without asking.
    set_run_flag(RF_BUSY);
    memory_check(0);
    EXPECT_EQ(1, flushes) << "the check does nothing while busy";
    clear_run_flag(RF_BUSY);
    for (void* p : blocks) far_free("Many", p);
    set_flush_request(nullptr);
    clear_run_flag(RF_FLUSH_WANTED);
}

// A flush that cannot bring the far blocks down to 2,000 (the fake one here frees nothing) is
// asked for again only once 2,000 more blocks are made; with the count back at 2,000 the check
// asks past 2,000 again.
TEST_F(MemoryTest, FlushThatKeepsTooManyBlocksIsNotRepeatedAtEveryCheck) {
    static int flushes;
    flushes = 0;
    set_flush_request([] {
        ++flushes;
        clear_run_flag(RF_FLUSH_WANTED);
    });
    clear_run_flag(RF_FLUSH_WANTED);
    std::vector<void*> blocks;
    auto grow_to = [&](uint32_t n) {
        while (memory_stats().far_count < n) blocks.push_back(far_alloc(4, "Kept"));
    };
    // The runtime's own blocks are in far_count too, so the loop also stops when the test has none
    // left to release. That makes shrink_to(0) a way to free just the blocks made here.
    auto shrink_to = [&](uint32_t n) {
        while (memory_stats().far_count > n && !blocks.empty()) {
            far_free("Kept", blocks.back());
            blocks.pop_back();
        }
    };
    grow_to(2001);
    // The count at the first flush is the base of the next limit. With 2001 blocks left, a check
    // at 4001 stays quiet and one at 4002 asks again.
    const uint32_t left = memory_stats().far_count;
    memory_check(0);
    EXPECT_EQ(1, flushes);
    memory_check(0);
    grow_to(left + 2000);
    memory_check(0);
    EXPECT_EQ(1, flushes) << "not again before 2,000 more blocks";
    grow_to(left + 2001);
    memory_check(0);
    EXPECT_EQ(2, flushes);
    // This check is made with the count no longer past 2,000, so it asks for nothing. After it a
    // single further block is enough for a flush, instead of 2,000 more.
    shrink_to(2000);
    memory_check(0);
    EXPECT_EQ(2, flushes);
    grow_to(2001);
    memory_check(0);
    EXPECT_EQ(3, flushes) << "past 2,000 again once the count was down to it";
    shrink_to(0);
    set_flush_request(nullptr);
    clear_run_flag(RF_FLUSH_WANTED);
}

// The same for free memory: a flush that leaves less than the minimum reserve free is asked for
// again only once as much memory again as the reserve is taken; a larger reserve asked for is
// always honoured, and the plain rule is back once a flush left enough free memory.
TEST_F(MemoryTest, FlushThatLeavesTooLittleFreeMemoryIsNotRepeatedAtEveryCheck) {
    static int flushes;
    flushes = 0;
    set_flush_request([] {
        ++flushes;
        clear_run_flag(RF_FLUSH_WANTED);
    });
    clear_run_flag(RF_FLUSH_WANTED);
    std::vector<void*> blocks;
    // Exactly k KB more of the far heap's estimate.
    auto use_kb = [&](int32_t k) { blocks.push_back(far_alloc(static_cast<size_t>(k) * 1024 - kBlockOverhead, "Kept")); };
    // The reserve the check compares with is the minimum plus the most stack used. The second part
    // is read anew at each call, as the statistic may have moved.
    const int32_t min = memory_stats().min_reserve_kb;
    auto reserve = [&] { return min + memory_stats().most_stack_kb; };
    auto free_all = [&] {
        for (void* b : blocks) far_free("Kept", b);
        blocks.clear();
    };

    // Leaves the estimate one KB short of the reserve. With 500 KB free and a reserve of 100, it
    // takes 401 and leaves 99.
    use_kb(estimated_free_kb() - reserve() + 1);
    memory_check(0);
    EXPECT_EQ(1, flushes);
    memory_check(0);
    EXPECT_EQ(1, flushes) << "not again at the next check";
    use_kb(min);
    memory_check(0);
    EXPECT_EQ(1, flushes) << "not again before as much memory as the reserve is taken";
    // Exactly min KB taken since the last flush was not enough; this one KB goes past it and
    // brings the second flush.
    use_kb(1);
    memory_check(0);
    EXPECT_EQ(2, flushes);
    memory_check(min + 100);
    EXPECT_EQ(3, flushes) << "a larger reserve asked for is honoured";

    free_all();
    memory_check(0);
    EXPECT_EQ(3, flushes);
    // The flag alone makes the check flush, although memory is plentiful. As this flush ends with
    // enough free memory, the raised limit is dropped, and falling one KB below the reserve counts
    // again.
    set_run_flag(RF_FLUSH_WANTED);
    memory_check(0);
    EXPECT_EQ(4, flushes);
    use_kb(estimated_free_kb() - reserve() + 1);
    memory_check(0);
    EXPECT_EQ(5, flushes) << "below the reserve again once a flush left enough free memory";
    free_all();
    set_flush_request(nullptr);
    clear_run_flag(RF_FLUSH_WANTED);
}

// Host events never run inside the memory check (it is made in the middle of record reads and
// frame pops): they wait, with the attention word raised, for the interpreter's next line.
TEST_F(MemoryTest, MemoryCheckLeavesWaitingHostEventsForTheInterpreter) {
    static int delivered;
    delivered = 0;
    platform::Platform& host = platform::host();
    host.set_window_proc([](const platform::Event&) { ++delivered; });
    platform::Event ev{};
    ev.kind = platform::EventKind::Paint;
    host.post(ev);
    EXPECT_TRUE(host::attention() & host::ATTN_EVENTS);
    // Nothing may be delivered here: the event stays pending and the attention bit stays up until
    // pump hands it to the window procedure and lowers the bit.
    memory_check(0);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(host.event_pending());
    EXPECT_TRUE(host::attention() & host::ATTN_EVENTS);
    host.pump(0, false);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(host::attention() & host::ATTN_EVENTS);
    host.set_window_proc(nullptr);
}

TEST_F(MemoryTest, MemoryLinesFollowTheirLayout) {
    std::vector<std::string> lines(16);
    memory_lines(0, 0, [](void* ctx, int line, int, const char* text) {
        (*static_cast<std::vector<std::string>*>(ctx))[line] = text;
    }, &lines);
    // A find result of 0 means that the line begins with the label. The labels are padded to 21
    // columns, so these checks also hold the column where the values start.
    EXPECT_EQ(0u, lines[0].find("Far Malloc Buffers   "));
    EXPECT_EQ(0u, lines[12].find("Most Stack Used      "));
    EXPECT_EQ(0u, lines[15].find("Farcoreleft Function "));
    EXPECT_TRUE(lines[4].empty() && lines[9].empty() && lines[13].empty());
    char expect[80];
    std::snprintf(expect, sizeof expect, "Original Far Heap    %ldK", static_cast<long>(memory_stats().initial_far_kb));
    EXPECT_EQ(expect, lines[2]);
}

// The block must still be live when the listing is written, so it is released only after the file
// has been read. The listing is expected to show the kind, the padded tag and the text between
// angle brackets.
TEST_F(MemoryTest, ListingShowsLiveBlocks) {
    char* s = far_strdup("Listed Text", "hello world, this is a long text");
    std::string path = ::testing::TempDir() + "kelpinfo.lst";
    ASSERT_TRUE(write_memory_listing(path));
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(std::string::npos, all.str().find("(Far)  Listed Text      ")) << all.str().substr(0, 2000);
    EXPECT_NE(std::string::npos, all.str().find("<hello world, this is a long text>"));
    far_free("T", s);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kelp
