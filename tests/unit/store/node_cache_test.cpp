// The node cache over real record files: slots, ages and victims, dirty write-back, pins, and
// the cache being off in multi-user mode.
#include "store/node_cache.h"

#include <gtest/gtest.h>

#include "store/record_file.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::pattern;
using testing::unit_of;

class NodeCache : public testing::RecordFileTest {
protected:
    // A node record of 968 bytes whose data starts with the text.
    uint32_t new_node(const std::string& text) {
        std::string data(968, '\0');
        data.replace(0, text.size(), text);
        Value r{};
        write_record(&r, data.data(), data.size(), RW_NODE);
        return r.datum();
    }
    void rewrite_node(uint32_t rec, const std::string& text) {
        std::string data(968, '\0');
        data.replace(0, text.size(), text);
        Value r = ref(rec, current_file_number());
        write_record(&r, data.data(), data.size(), RW_NODE);
    }
    uint8_t* node(uint32_t rec) {
        Value r = ref(rec, current_file_number());
        return read_node(&r);
    }
    // The node as the file holds it once committed; and as it holds it now, before any commit.
    std::string on_disk(uint32_t rec, size_t n) { return unit_of(disk("n.klp"), rec, 1024).substr(5, n); }
    std::string in_file_now(uint32_t rec, size_t n) { return unit_of(dir.read("n.klp"), rec, 1024).substr(5, n); }
    uint32_t slot_record(int i) { return get_u32(node_slot_header(i)); }
    int slot_age(int i) { return node_slot_header(i)[12]; }
    int slot_flags(int i) { return node_slot_header(i)[13]; }
    // A record area that leaves two slots.
    void two_slots() {
        grow_record_area(29000);
        ASSERT_EQ(node_slot_count(), 2);
    }
};

TEST_F(NodeCache, CachedNodeTakesWritesUntilItIsWrittenBack) {
    use_file("n.klp");
    uint32_t a = new_node("version 1");
    EXPECT_EQ(slot_record(0), a);        // a new node is offered to the cache, clean
    EXPECT_EQ(slot_flags(0), 0);
    EXPECT_EQ(slot_age(0), 24);
    EXPECT_EQ(on_disk(a, 9), "version 1");
    rewrite_node(a, "version 2");
    EXPECT_EQ(in_file_now(a, 9), "version 1");
    EXPECT_EQ(slot_flags(0), 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(node(a)), 9), "version 2");
    EXPECT_TRUE(node_cache_write_back_one());
    EXPECT_EQ(slot_flags(0), 0);
    EXPECT_EQ(in_file_now(a, 9), "version 1") << "written back, it waits for the file's commit";
    EXPECT_EQ(on_disk(a, 9), "version 2");
    EXPECT_FALSE(node_cache_write_back_one());
}

TEST_F(NodeCache, ClosingAFileWritesBackAndEmptiesTheCache) {
    use_file("n.klp");
    uint32_t a = new_node("old");
    rewrite_node(a, "new");
    close_all_record_files();
    EXPECT_EQ(on_disk(a, 3), "new");
    for (int i = 0; i < node_slot_count(); ++i) EXPECT_EQ(slot_record(i), 0u) << i;
}

TEST_F(NodeCache, SyncWritesDirtyNodesWhileTheFileStaysOpen) {
    use_file("n.klp");
    uint32_t a = new_node("old");
    rewrite_node(a, "synced");
    sync_record_files();
    EXPECT_EQ(on_disk(a, 6), "synced");
    // Unlike closing, a sync keeps the node in its slot.
    EXPECT_EQ(slot_record(0), a);
}

TEST_F(NodeCache, VictimIsTheTopmostUnpinnedSlotOfLowestAgeAndADirtyOneIsWrittenFirst) {
    use_file("n.klp");
    two_slots();
    uint32_t a = new_node("a"), b = new_node("b");
    EXPECT_EQ(slot_record(0), a);
    EXPECT_EQ(slot_record(1), b);
    rewrite_node(a, "a dirty");
    uint32_t c = new_node("c");            // equal ages: the top slot goes, after writing it back
    EXPECT_EQ(on_disk(a, 7), "a dirty");
    EXPECT_EQ(slot_record(0), c);
    EXPECT_EQ(slot_record(1), b);
    EXPECT_EQ(slot_age(1), 1);             // passed by the scan
    // With c pinned in slot 0, the next new node can only take slot 1, and pinning that one too
    // leaves no victim.
    node_cache_pin(node(c), true);
    uint32_t d = new_node("d");
    EXPECT_EQ(slot_record(0), c);
    EXPECT_EQ(slot_record(1), d);
    node_cache_pin(node(d), true);
    uint32_t e = new_node("e");            // every slot pinned: nothing is inserted
    EXPECT_EQ(slot_record(0), c);
    EXPECT_EQ(slot_record(1), d);
    // The node is missing from the cache, yet its record was written to the file all the same.
    EXPECT_EQ(node(e), nullptr);
    EXPECT_EQ(on_disk(e, 1), "e");
    node_cache_pin(node(c), false);
    node_cache_pin(node(d), false);
}

TEST_F(NodeCache, FreedNodeLeavesTheCache) {
    use_file("n.klp");
    uint32_t a = new_node("a");
    rewrite_node(a, "dirty");
    Value r = ref(a, current_file_number());
    // The dirty copy must be dropped, not written back: a later write would put node data over the
    // freed record, which now begins with ####.
    delete_record(&r);
    EXPECT_EQ(slot_record(0), 0u);
    EXPECT_FALSE(node_cache_write_back_one());
    EXPECT_EQ(on_disk(a, 4), "####");
}

TEST_F(NodeCache, GrowingTheRecordAreaWritesBackFirst) {
    use_file("n.klp");
    uint32_t a = new_node("a");
    rewrite_node(a, "grown");
    // The rewrite was held only in the cache, so finding it on disk shows that growing wrote it
    // out.
    grow_record_area(20000);
    EXPECT_EQ(on_disk(a, 5), "grown");
}

// The target is an ordinary small record. Writing a node over it gives error 107, and comparing
// the whole file before and after shows that not one byte changed.
TEST_F(NodeCache, NodeWriteOverSomethingThatIsNoNodeIsRefused) {
    use_file("n.klp");
    uint32_t small = write_new("a small record");
    std::string before = disk("n.klp");
    rewrite_node(small, "node data");
    EXPECT_EQ(errors.take(), std::vector<int>{107});
    EXPECT_EQ(disk("n.klp"), before);
    EXPECT_EQ(node(small), nullptr);
}

}  // namespace
}  // namespace kelp
