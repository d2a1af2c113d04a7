// Record files on disk: the bytes of new files, allocation, rewriting, reading, deleting and the
// file list, compared with units written out by hand from the layout tables.
#include "store/record_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/record_file_format.h"
#include "support/record_files.h"
#include "store/object_model_link.h"

namespace kelp {
namespace {

using testing::block;
using testing::freed_large;
using testing::freed_small;
using testing::header_unit;
using testing::pattern;
using testing::put32;
using testing::unit_of;

// Drives the record layer on real files in the test directory: use_file makes a file current,
// write_new adds records, and disk gives the bytes to compare with units built by header_unit,
// block, freed_small and freed_large. A unit is 64 bytes; a small block is one unit, a large block
// sixteen, and both begin with 5 bytes for the next unit and the flags. A record's number is the
// unit of its first block, so expected numbers depend on the order of the writes. Tests that alter
// a file by hand release the file list first and reset it afterwards, so that the altered bytes
// are opened.
class RecordFile : public testing::RecordFileTest {};

// Byte 6 is the format version, 21, and the number at byte 8 is the next free unit, 1, as the
// header takes unit 0. The array's remaining elements are zero by initialization, so the
// comparison covers the whole unit.
TEST_F(RecordFile, NewFileIsExactlyTheHeaderUnit) {
    use_file("a.klp");
    EXPECT_EQ(count_units(), 1u);
    const char expected[64] = {'K', 'e', 'l', 'p', 0x1A, 0, 21, 0, 1, 0, 0, 0};
    EXPECT_EQ(disk("a.klp"), std::string(expected, 64));
}

// The large block must start at a multiple of 16, so units 2 to 15 are skipped and go to the small
// free chain. They are chained upwards, each leading to the one below, which leaves 15 at the
// head; the third record therefore gets 15 and the head drops to 14.
TEST_F(RecordFile, AllocationSequenceOfANewFile) {
    use_file("a.klp");
    std::string small = pattern(10), large = pattern(600, 'A'), third = pattern(20, 'k');
    EXPECT_EQ(write_new(small), 1u);
    EXPECT_EQ(write_new(large), 16u);
    std::string f = disk("a.klp");
    ASSERT_EQ(f.size(), 32u * 64);
    EXPECT_EQ(unit_of(f, 0), header_unit(32, 15, 0));
    EXPECT_EQ(unit_of(f, 1), block(0, 0x02, small));
    for (uint32_t u = 2; u <= 15; ++u) EXPECT_EQ(unit_of(f, u), freed_small(u == 2 ? 0 : u - 1)) << u;
    EXPECT_EQ(unit_of(f, 16, 1024), block(0, 0x03, large, 1024));
    EXPECT_EQ(write_new(third), 15u);
    f = disk("a.klp");
    EXPECT_EQ(unit_of(f, 0), header_unit(32, 14, 0));
    EXPECT_EQ(unit_of(f, 15), block(0, 0x02, third));
}

// Fifteen small records fill units 1 to 15, so the large block at 16 leaves no gap and the small
// free chain stays empty. The next small record must then split the freed large block: it takes
// the last unit, 31, and units 16 to 30 become the small chain with 30 at its head.
TEST_F(RecordFile, SmallRecordIsCarvedFromAFreedLargeBlock) {
    use_file("a.klp");
    for (int i = 0; i < 15; ++i) write_new("r");
    Value big = ref(write_new(pattern(700)), current_file_number());
    ASSERT_EQ(big.datum(), 16u);
    delete_record(&big);
    EXPECT_EQ(unit_of(disk("a.klp"), 16, 1024), freed_large(0));
    EXPECT_EQ(write_new("xy"), 31u);
    std::string f = disk("a.klp");
    EXPECT_EQ(unit_of(f, 0), header_unit(32, 30, 0));
    for (uint32_t u = 16; u <= 30; ++u) EXPECT_EQ(unit_of(f, u), freed_small(u == 16 ? 0 : u - 1)) << u;
    EXPECT_EQ(unit_of(f, 31), block(0, 0x02, "xy"));
}

// A small block holds 64 - 5 = 59 bytes and a large one 1024 - 5 = 1019, so 60 and 1020 are the
// first lengths that need a second block. From 512 bytes on a new record uses large blocks, and
// RW_LARGE asks for them at any length. 511 bytes still take nine small blocks, as eight hold just
// 472.
TEST_F(RecordFile, BlockSizeAndChainLengthFollowTheRecordLength) {
    struct Case {
        size_t length;
        int flags;
        std::vector<uint32_t> chain;
        uint8_t first_flags;
    } cases[] = {
        {59, 0, {1}, 0x02},
        {60, 0, {1, 2}, 0x02},
        {511, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x02},
        {512, 0, {16}, 0x03},
        {1019, 0, {16}, 0x03},
        {1020, 0, {16, 32}, 0x03},
        {10, RW_LARGE, {16}, 0x03},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "f" + std::to_string(n++) + ".klp";
        use_file(name.c_str());
        std::string data = pattern(c.length);
        ASSERT_EQ(write_new(data, c.flags), c.chain[0]) << c.length;
        std::string f = disk(name.c_str());
        size_t size = (c.first_flags & 1) ? 1024 : 64;
        size_t q = size - 5;
        for (size_t i = 0; i < c.chain.size(); ++i) {
            uint32_t next = i + 1 < c.chain.size() ? c.chain[i + 1] : 0;
            // The first-block bit, 0x02, belongs to the head of the chain alone; further blocks
            // keep just the size bit.
            uint8_t flags = i == 0 ? c.first_flags : static_cast<uint8_t>(c.first_flags & 1);
            EXPECT_EQ(unit_of(f, c.chain[i], size), block(next, flags, data.substr(i * q, q), size))
                << c.length << " block " << i;
        }
        EXPECT_EQ(read_back(c.chain[0], c.length), data);
    }
}

TEST_F(RecordFile, ShorterRewriteFreesTheTailAndLongerContinuesInTheSameSize) {
    use_file("a.klp");
    Value r = ref(write_new(pattern(200)), current_file_number());   // units 1..4
    std::string shorter = pattern(60, 'S');
    write_record(&r, shorter.data(), shorter.size(), 0);
    std::string f = disk("a.klp");
    // 60 bytes need two blocks, so units 3 and 4 are freed in chain order: 3 becomes the head and
    // leads to 4. The next free unit stays 5, since freeing does not shrink the file.
    EXPECT_EQ(unit_of(f, 0), header_unit(5, 3, 0));
    EXPECT_EQ(unit_of(f, 1), block(2, 0x02, shorter.substr(0, 59)));
    EXPECT_EQ(unit_of(f, 2), block(0, 0x00, shorter.substr(59)));
    EXPECT_EQ(unit_of(f, 3), freed_small(4));
    EXPECT_EQ(unit_of(f, 4), freed_small(0));

    std::string longer = pattern(600, 'L');   // 11 small blocks, though 600 >= 512
    write_record(&r, longer.data(), longer.size(), 0);
    f = disk("a.klp");
    // The rewrite keeps units 1 and 2, takes 3 and 4 back from the free chain and then 5 to 11
    // from the end of the file. That leaves the free chain empty and 12 as the next free unit.
    std::vector<uint32_t> chain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (size_t i = 0; i < chain.size(); ++i) {
        uint32_t next = i + 1 < chain.size() ? chain[i + 1] : 0;
        EXPECT_EQ(unit_of(f, chain[i]), block(next, i == 0 ? 0x02 : 0x00, longer.substr(i * 59, 59))) << i;
    }
    EXPECT_EQ(unit_of(f, 0), header_unit(12, 0, 0));
    EXPECT_EQ(read_back(1, 600), longer);
}

// A read copies whole blocks up to the length asked for and does not know where the data ended. Of
// 200 bytes asked for, 100 are data, 18 are the zero fill up to 118, and the last 82 keep the 0xEE
// that was in the buffer before.
TEST_F(RecordFile, ReadsDeliverWhatWasAskedAndTheZerosOfTheLastBlock) {
    use_file("a.klp");
    std::string data = pattern(100);   // 59 + 41: its last block ends at 118
    uint32_t rec = write_new(data);
    std::string shorter = read_back(rec, 50);
    EXPECT_EQ(shorter, data.substr(0, 50));
    std::string longer = read_back(rec, 200);
    EXPECT_EQ(longer.substr(0, 100), data);
    EXPECT_EQ(longer.substr(100, 18), std::string(18, '\0'));
    EXPECT_EQ(longer.substr(118), std::string(82, '\xEE'));
}

// The caller's buffer gets four zero bytes and is otherwise left alone, so the other six keep
// their 0xEE. The codes tell the cases apart: 20115 for record 0, 20112 for a freed one.
TEST_F(RecordFile, RecordZeroAndFreedRecordsReadAsFourZeroBytes) {
    use_file("a.klp");
    Value r = ref(write_new("gone"), current_file_number());
    delete_record(&r);
    struct Case {
        uint32_t record;
        int code;
    } cases[] = {{0, 20115}, {r.datum(), 20112}};
    for (const Case& c : cases) {
        errors.take();
        std::string got = read_back(c.record, 10);
        EXPECT_EQ(got, std::string(4, '\0') + std::string(6, '\xEE')) << c.record;
        EXPECT_EQ(errors.take(), std::vector<int>{c.code}) << c.record;
    }
}

// Freeing units 1 and 2 again would put them into the free chain twice and could make it loop. The
// second delete therefore reports 20109 and leaves the bytes as they are.
TEST_F(RecordFile, DeletingTwiceFreesOnce) {
    use_file("a.klp");
    Value r = ref(write_new(pattern(100)), current_file_number());
    delete_record(&r);
    std::string once = disk("a.klp");
    EXPECT_EQ(unit_of(once, 0), header_unit(3, 1, 0));
    EXPECT_EQ(unit_of(once, 1), freed_small(2));
    errors.take();
    delete_record(&r);
    EXPECT_EQ(errors.take(), std::vector<int>{20109});
    EXPECT_EQ(disk("a.klp"), once);
}

// CS_MEM_STATUS decides whether these three conditions are reported, not what the calls do: with
// it off the reads still give four zero bytes. Once it is on again, the same delete reports 20109.
TEST_F(RecordFile, ConsistencyReportsNeedMemStatus) {
    use_file("a.klp");
    Value r = ref(write_new("once"), current_file_number());
    delete_record(&r);
    config().switches &= static_cast<uint16_t>(~CS_MEM_STATUS);
    errors.take();
    delete_record(&r);                       // 20109
    EXPECT_EQ(read_back(0, 4), std::string(4, '\0'));   // 20115
    EXPECT_EQ(read_back(r.datum(), 4), std::string(4, '\0'));   // 20112
    EXPECT_TRUE(errors.take().empty());
    config().switches |= CS_MEM_STATUS;
    delete_record(&r);
    EXPECT_EQ(errors.take(), std::vector<int>{20109});
}

TEST_F(RecordFile, DeleteDoesNothingForAnElementOrTheSwapFileAtShutdown) {
    // Written before use_file, while the swap file, number 1, is still the current file.
    Value in_swap = ref(write_new("swap data"), 1);
    use_file("a.klp");
    Value element = ref(write_new("element"), current_file_number());
    // With an element number set, the reference means a part of the record, so a delete through it
    // must not free the whole.
    element.set_elem(3);
    delete_record(&element);
    set_run_flag(RF_SHUTDOWN);
    delete_record(&in_swap);
    clear_run_flag(RF_SHUTDOWN);
    EXPECT_EQ(read_back(1, 9, 1), "swap data");
    EXPECT_EQ(read_back(1, 7), "element");
}

// A freed block inside a chain ends a read or a delete; a continuation block whose data begins
// with "####" is data.
TEST_F(RecordFile, FreedMarkCountsOnlyWithTheFirstBlockBit) {
    use_file("a.klp");
    std::string data = pattern(150);
    // The first block holds bytes 0 to 58, so offset 59 is where the data of unit 2 begins, the
    // place where a freed block has its mark.
    data.replace(59, 4, "####");
    uint32_t rec = write_new(data);   // units 1, 2, 3; unit 2's data begins with "####"
    EXPECT_EQ(read_back(rec, 150), data);
    Value other = ref(write_new(pattern(150, 'Q')), current_file_number());   // units 4, 5, 6
    Value r = ref(rec, current_file_number());
    delete_record(&r);
    // All three units were freed: the head is 1, and unit 2 did not stop the delete by looking
    // freed already.
    EXPECT_EQ(unit_of(disk("a.klp"), 0), header_unit(7, 1, 0));

    // Unit 5 in the middle of the other record becomes a freed block by hand.
    release_file_list(true);
    std::string f = disk("a.klp");
    // The freed block has the first-block bit as well as the mark, which is what sets it apart
    // from unit 2 above.
    f.replace(5 * 64, 64, freed_small(0));
    dir.write("a.klp", f);
    reset_file_list();
    use_file("a.klp");
    errors.take();
    std::string got = read_back(other.datum(), 150);
    // The 59 bytes of unit 4 were delivered before the freed block was met; the rest of the buffer
    // was not touched.
    EXPECT_EQ(got.substr(0, 59), pattern(150, 'Q').substr(0, 59));
    EXPECT_EQ(got.substr(59, 4), std::string(4, '\xEE'));
    EXPECT_EQ(errors.take(), std::vector<int>{20112});
    // The file was added anew after the reset, so the reference takes the number it has now.
    other.set_file(current_file_number());
    delete_record(&other);
    EXPECT_EQ(errors.take(), std::vector<int>{20108});
    EXPECT_EQ(disk("a.klp"), f);   // nothing of that record was freed
}

// A zero reference asks for a new record, and the write fills in its unit, its file and element 0.
TEST_F(RecordFile, NewRecordOfTheCurrentFileTakesItsNumber) {
    Extent* a = use_file("a.klp");
    Value r{};
    write_record(&r, "abc", 3, 0);
    EXPECT_EQ(r.datum(), 1u);
    EXPECT_EQ(r.file(), a->number);
    EXPECT_EQ(r.elem(), 0);
    EXPECT_EQ(read_back(1, 3), "abc");
}

TEST_F(RecordFile, WriteKeepsTheLockBit) {
    use_file("a.klp");
    Value r = ref(write_new("locked"), current_file_number());
    struct Step {
        char op;
        // 'l' and 'u' return true only when they change the lock, so a second 'l' fails; 'c'
        // returns whether the record is locked.
        bool result;
    } steps[] = {{'c', false}, {'u', false}, {'l', true}, {'l', false}, {'c', true}};
    for (const Step& s : steps) EXPECT_EQ(record_lock(&r, s.op), s.result) << s.op;
    write_record(&r, "rewritten", 9, 0);
    // 0x06 is the first-block bit 0x02 together with the lock bit 0x04, which the rewrite has to
    // carry over.
    EXPECT_EQ(unit_of(disk("a.klp"), 1), block(0, 0x06, "rewritten"));
    EXPECT_TRUE(record_lock(&r, 'u'));
    EXPECT_FALSE(record_lock(&r, 'c'));
}

TEST_F(RecordFile, NextRecordWalksLiveRecordsInUnitOrder) {
    use_file("a.klp");
    // A large record whose data, at the start of each of its further units, looks like a live
    // small first block.
    std::string large(1019, '\0');
    for (size_t u = 1; u < 16; ++u) {
        // Unit u of the block starts 64 * u bytes in, and the block's 5 header bytes are not part
        // of the data, hence the - 5.
        size_t at = u * 64 - 5;
        // The length is given because the literal contains zero bytes: next unit 0, then flags
        // 0x02. A walk that went unit by unit through a large block would take these for records.
        large.replace(at, 5, std::string("\0\0\0\0\x02", 5));
        large.replace(at + 5, 4, "fake");
    }
    uint32_t a = write_new("first");        // 1
    uint32_t big = write_new(large);        // 16 (2..15 freed)
    uint32_t b = write_new("second");       // 15
    Value gone = ref(write_new("gone"), current_file_number());   // 14
    delete_record(&gone);
    uint32_t c = write_new(pattern(70));    // 14 and 13
    std::vector<uint32_t> seen;
    Value r{};
    // Room for the data of one large block, the most that a single block can deliver.
    uint8_t dest[1019];
    while (next_record(&r, dest)) seen.push_back(r.datum());
    // The order is by unit, 1, 14, 15, 16, not by time of writing. Unit 13 is passed over because
    // it continues the record at 14, and the walk ends with the reference back at 0, ready to
    // start again.
    EXPECT_EQ(seen, (std::vector<uint32_t>{a, c, b, big}));
    EXPECT_EQ(r.datum(), 0u);
    Value first{};
    ASSERT_TRUE(next_record(&first, dest));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest), 5), "first");
    EXPECT_EQ(dest[5], 0);
}

// The file shrinks to its header and the free chains are dropped with the records, so numbering
// starts again at 1.
TEST_F(RecordFile, EmptyingTheCurrentFileLeavesANewHeader) {
    use_file("a.klp");
    for (int i = 0; i < 5; ++i) write_new(pattern(700));
    empty_current_file();
    EXPECT_EQ(disk("a.klp"), header_unit(1, 0, 0));
    EXPECT_EQ(write_new("again"), 1u);
}

// The first record takes units 1 and 2 and the large one 16, so 3 to 15 are freed with 15 at the
// head. The delete then makes 16 the head of the large chain; both states must be on disk without
// a close.
TEST_F(RecordFile, HeaderReachesTheDiskWithEveryAllocation) {
    use_file("a.klp");
    write_new(pattern(100));
    Value r = ref(write_new(pattern(900)), current_file_number());
    // The file is still open: what a killed process would leave behind.
    EXPECT_EQ(unit_of(disk("a.klp"), 0), header_unit(32, 15, 0));
    delete_record(&r);
    EXPECT_EQ(unit_of(disk("a.klp"), 0), header_unit(32, 15, 16));
}

TEST_F(RecordFile, FileLongerThanItsHeaderSaysIsDamagedAndLeftAsItIs) {
    use_file("a.klp");
    write_new("one");
    write_new("two");
    release_file_list(true);
    std::string f = disk("a.klp");
    // The file holds three units, header, "one" and "two", but the number at byte 8 now says that
    // two are used.
    put32(f, 8, 2);   // the header claims unit 2 is free
    dir.write("a.klp", f);
    reset_file_list();
    use_file("a.klp");
    errors.take();
    EXPECT_EQ(count_units(), 2u);
    EXPECT_EQ(errors.take(), std::vector<int>{107});
    // Reads within the used space the header gives go on; the write is refused, and nothing of
    // the file changes.
    EXPECT_EQ(read_back(1, 3), "one");
    EXPECT_EQ(write_new("three"), 0u);
    EXPECT_EQ(errors.take(), std::vector<int>{107});
    release_file_list(true);
    EXPECT_EQ(disk("a.klp"), f);
}

// Without the magic at its start the file counts as having no units, and a new record gets number
// 0, the sign of a failed write.
TEST_F(RecordFile, AFileWithoutTheMagicIsNeverReadOrWritten) {
    dir.write("notes.klp", std::string("plain text, not a record file\n"));
    use_file("notes.klp");
    EXPECT_EQ(write_new("data"), 0u);
    EXPECT_EQ(count_units(), 0u);
    EXPECT_EQ(disk("notes.klp"), "plain text, not a record file\n");
}

TEST_F(RecordFile, WritesAndDeletesOfSomethingThatIsNoLiveRecordChangeNothing) {
    use_file("a.klp");
    write_new(pattern(100));                 // 1, 2
    Value freed = ref(write_new("x"), current_file_number());   // 3
    delete_record(&freed);
    std::string before = disk("a.klp");
    // Unit 2 continues the record at 1, unit 3 is a freed block and 40 lies beyond the used space.
    // A write to an existing number has to find a live first block there, or it would overwrite
    // data or the free chain.
    struct Case {
        uint32_t record;
        int code;
    } cases[] = {{2, 107}, {3, 107}, {40, 107}};
    for (const Case& c : cases) {
        errors.take();
        Value r = ref(c.record, current_file_number());
        write_record(&r, "new", 3, 0);
        EXPECT_EQ(errors.take(), std::vector<int>{c.code}) << c.record;
        EXPECT_EQ(disk("a.klp"), before) << c.record;
    }
}

TEST_F(RecordFile, ReferenceToAnUnknownFileFindsNothing) {
    struct Case {
        uint32_t record;
        uint16_t file;
        int code;
    } cases[] = {{5, 0, 20107}, {1, 9, 106}};
    // File 0 stands for no file at all and gives 20107; number 9 was never handed out and gives
    // 106. In both cases the buffer starts with four zero bytes, as for a freed record.
    for (const Case& c : cases) {
        errors.take();
        Value r = ref(c.record, c.file);
        std::string out(8, '\xEE');
        read_record(&r, out.data(), out.size());
        EXPECT_EQ(out, std::string(4, '\0') + std::string(4, '\xEE'));
        EXPECT_EQ(errors.take(), std::vector<int>{c.code});
    }
}

// ---- the file list ------------------------------------------------------------------------------

TEST_F(RecordFile, ReAddingAClassFileKeepsItsNumberAndMakesItCurrent) {
    EXPECT_TRUE(add_class_file(2, false, "a.klp"));
    uint16_t a = current_file_number();
    EXPECT_TRUE(add_class_file(3, false, "b.klp"));
    uint16_t b = current_file_number();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    // Names match whatever their case, so this is the first file again: false says that nothing
    // was added, yet level 4 now has it as its current file.
    EXPECT_FALSE(add_class_file(4, false, "A.KLP"));
    EXPECT_EQ(current_file_number(), a);
    EXPECT_EQ(current_file()->number, a);
    EXPECT_EQ(class_file_count(), 2);
    // Leaving a level brings back the file of the level below: b, then a, then the swap file,
    // number 1, when no class file level is left.
    leave_class_file_level(4);
    EXPECT_EQ(current_file_number(), b);
    leave_class_file_level(3);
    EXPECT_EQ(current_file_number(), a);
    leave_class_file_level(2);
    EXPECT_EQ(current_file_number(), 1);
}

// Leaving a level that opened no class file gives the job the file of the newest level entry
// back as its current file, at the head of the file list, whatever was made current meanwhile.
TEST_F(RecordFile, LeavingALevelThatOpenedNoClassFileReselectsTheLevelsFile) {
    EXPECT_TRUE(add_class_file(2, false, "a.klp"));
    uint16_t a = current_file_number();
    EXPECT_TRUE(add_class_file(3, false, "b.klp"));
    uint16_t b = current_file_number();
    EXPECT_EQ(file_list_head()->number, b);
    // Changes the job's number alone; the list still has b at its head. The call below has to put
    // the number right.
    run().job().class_file = a;
    leave_class_file_level(5);
    EXPECT_EQ(current_file_number(), b);
    EXPECT_EQ(file_list_head()->number, b);
    // The job's number right but another file at the head of the list.
    run().job().class_file = a;
    select_current_file();
    EXPECT_EQ(file_list_head()->number, a);
    run().job().class_file = b;
    leave_class_file_level(5);
    EXPECT_EQ(current_file_number(), b);
    EXPECT_EQ(file_list_head()->number, b);
}

// A reset forgets the class files but not the swap file, whose records may still be referred to.
// Class file numbers start again at 2.
TEST_F(RecordFile, SwapFileKeepsItsRecordsOverAReset) {
    EXPECT_EQ(current_file_number(), 1);
    uint32_t rec = write_new("survives");
    use_file("a.klp");
    reset_file_list();
    EXPECT_EQ(current_file_number(), 1);
    EXPECT_EQ(current_file()->number, 1);
    EXPECT_EQ(class_file_count(), 0);
    EXPECT_EQ(read_back(rec, 8), "survives");
    EXPECT_TRUE(add_class_file(2, false, "a.klp"));
    EXPECT_EQ(current_file_number(), 2);
}

TEST_F(RecordFile, SwapFileIsDeletedAtStartAndAtShutdown) {
    write_new("old run");
    // Releasing with false removes the swap file from disk.
    release_file_list(false);
    EXPECT_FALSE(dir.exists("swapfile.klp"));
    // Stands for a swap file left behind by an earlier run; naming the swap file has to delete it,
    // so that the first new record gets number 1.
    dir.write("swapfile.klp", std::string(64, 'x'));
    name_swap_file();
    EXPECT_FALSE(dir.exists("swapfile.klp"));
    reset_file_list();
    EXPECT_EQ(write_new("new run"), 1u);
    EXPECT_EQ(swap_file_name(), dir.dos() + "\\SWAPFILE.KLP");
}

TEST_F(RecordFile, SwapFileGoesToTheRamDisk) {
    release_file_list(false);
    dir.mkdir("ram");
    std::string ram = dir.dos() + "\\RAM\\";
    // The setting points into the local string, so it is cleared again before the string goes out
    // of scope. It must be set before name_swap_file, which chooses the directory.
    config().ram_disk = ram.data();
    name_swap_file();
    reset_file_list();
    write_new("on the ram disk");
    config().ram_disk = nullptr;
    EXPECT_TRUE(dir.exists("ram/swapfile.klp"));
    EXPECT_FALSE(dir.exists("swapfile.klp"));
}

TEST_F(RecordFile, ClosingByNameSweepsReferencesAndSkipsTheFileUntilAddedAgain) {
    // Static so that the lambda can set it without a capture, which a lambda turned into a plain
    // function pointer may not have.
    static uint16_t swept = 0;
    link_object_model({.sweep_file_references = [](uint16_t file) { swept = file; }});
    uint16_t a = use_file("a.klp")->number;
    mark_method(a, "start");
    EXPECT_TRUE(method_may_be_present(a, "start"));
    close_record_file_by_name("a.klp", true);
    link_object_model({});
    EXPECT_EQ(swept, a);
    // The file stays in the list with its content flags but is skipped when methods are looked up.
    // Adding it again returns false, since it is already listed, and ends the skipping, so "start"
    // is found once more.
    EXPECT_FALSE(method_may_be_present(a, "start"));
    EXPECT_FALSE(add_class_file(2, false, "a.klp"));
    EXPECT_TRUE(method_may_be_present(a, "start"));
}

// open_file_by_name only looks among the open files, in any letter case, and gives null for a
// closed one; ensure_open_by_name opens it.
TEST_F(RecordFile, FilesAreOpenedOnUseAndAllCanBeClosedAtOnce) {
    use_file("a.klp");
    write_new("kept");
    EXPECT_NE(open_file_by_name("A.KLP"), nullptr);
    close_all_record_files();
    EXPECT_EQ(open_file_by_name("a.klp"), nullptr);
    ensure_open_by_name("a.klp");
    EXPECT_NE(open_file_by_name("a.klp"), nullptr);
    close_all_record_files();
    EXPECT_EQ(read_back(1, 4), "kept");   // reopened on its next use
}

// A file keeps two flags: one for methods named by a single character and "_key", one for other
// names. The answer is therefore "may be": marking "start" also makes "ab_key" possible, though no
// such method was marked.
TEST_F(RecordFile, MethodPresenceFollowsTheContentFlags) {
    uint16_t a = use_file("a.klp")->number;
    struct Case {
        const char* word;
        bool before_any, after_start, after_key;
    } cases[] = {
        {"start", false, true, true},
        {"a_key", false, false, true},
        {"x_keyboard", false, false, true},   // characters two to five are "_key"
        {"ab_key", false, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(method_may_be_present(a, c.word), c.before_any) << c.word;
    mark_method(a, "start");
    for (const Case& c : cases) EXPECT_EQ(method_may_be_present(a, c.word), c.after_start) << c.word;
    mark_method(a, "ab_key");   // six characters: not a one-character key name
    EXPECT_FALSE(method_may_be_present(a, "a_key"));
    mark_method(a, "f_key");
    for (const Case& c : cases) EXPECT_EQ(method_may_be_present(a, c.word), c.after_key) << c.word;
    release_file_list(true);
    // Both flags are set by now, and they must be in the header once the file is released.
    EXPECT_EQ(unit_of(disk("a.klp"), 0), header_unit(1, 0, 0, 0, 0x03));
}

// A version 20 header says nothing reliable about its methods, so even an unmarked key name must
// be looked for. Record 0 in the reference serves only to name the file.
TEST_F(RecordFile, OlderFilesAreTakenToHoldEveryKindOfMethod) {
    std::string old = header_unit(1, 0, 0);
    old[6] = 20;
    dir.write("old.klp", old);
    uint16_t n = use_file("old.klp")->number;
    EXPECT_TRUE(method_may_be_present(n, "q_key"));
    Value r = ref(0, n);
    EXPECT_EQ(file_version(&r), 20);
}

// The record area grows from the front of the buffer while node slots of 1038 bytes are laid from
// the back, slot 0 at 31729. With an area of 10024 bytes slot 20 starts at 10969 and still fits,
// but slot 21 would start at 9931, inside the area, so 21 slots remain.
TEST_F(RecordFile, RecordAreaAndNodeSlotsShareTheFileBuffer) {
    EXPECT_EQ(record_area_size(), 7024u);
    EXPECT_EQ(node_slot_count(), 24);
    EXPECT_EQ(node_slot_header(0), record_area() + 31729);
    EXPECT_EQ(node_slot_header(1), record_area() + 31729 - 1038);
    // 7000 already fits into 7024, so nothing moves; when the area does grow, it gets 1024 bytes
    // more than asked, as 9000 gives 10024.
    grow_record_area(7000);
    EXPECT_EQ(record_area_size(), 7024u);
    grow_record_area(9000);
    EXPECT_EQ(record_area_size(), 10024u);
    EXPECT_EQ(node_slot_count(), 21);
    RecordBuffer fits = take_record_buffer(20000);
    EXPECT_FALSE(fits.own);
    EXPECT_EQ(fits.data, record_area());
    EXPECT_EQ(record_area_size(), 21024u);
    // 40000 bytes exceed the shared buffer, so the caller gets separate memory, marked own, and
    // the area stays as it is.
    RecordBuffer own = take_record_buffer(40000);
    EXPECT_TRUE(own.own);
    EXPECT_EQ(own.size, 40000u);
    release_record_buffer(own);
    release_record_buffer(fits);
}

}  // namespace
}  // namespace kelp
