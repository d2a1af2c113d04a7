// Texts written to record files and read back: block records against layouts written out by
// hand, the block index, loading only the block that holds a line, inserting and deleting lines
// on the stored blocks, copying and deleting.
#include "object/text_storage.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "object/text.h"
#include "object/text_block.h"
#include "object/writing.h"
#include "store/btree.h"
#include "lib/file_builtins.h"
#include "support/object_store.h"
#include "support/texts.h"

namespace kelp {
namespace {

using testing::lines_of;

class TextStorageTest : public testing::ObjectStoreTest {
protected:
    void SetUp() override {
        ObjectStoreTest::SetUp();
    }
    void TearDown() override {
        ObjectStoreTest::TearDown();
    }

    // A text of the given lines, written into file f; the Value of its line 0.
    Value stored_text(const std::vector<std::string>& lines, uint16_t f) {
        Image* first = nullptr;
        Image* last = nullptr;
        for (const std::string& l : lines) {
            last = add_line(l.c_str(), last);
            if (!first) first = last;
        }
        // Selects the file the write goes to. A text that has no record yet gets its first one
        // there.
        CurrentFile current(f);
        write_text(first);
        Value v;
        // Copied only after the write, which puts a record reference in the head in place of the
        // memory link. An earlier copy would name an image in memory and be of no use once the
        // cache is dropped.
        copy_value(&v, &first->head);
        return v;
    }
    static std::vector<std::string> numbered(int n, const char* prefix = "line ") {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }
    // Puts the same "|" between lines as lines_of, so the two results can be compared directly.
    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
        return out;
    }
    // Reads the line from its block if it is not in memory, and like text_object_of may append
    // empty lines when n is a little past the end.
    Image* line(const Value& text, uint32_t n) {
        Value k = text;
        k.set_elem(static_cast<uint16_t>(n));
        return text_object_of(&k);
    }
    // Looks only in the record cache and never loads, so asking does not disturb what the test is
    // measuring.
    bool cached(const Value& text, uint32_t n) {
        Value k = text;
        k.set_elem(static_cast<uint16_t>(n));
        return find_record(&k) != nullptr;
    }
    // The later blocks of a text as its index holds them: (number, lines, record).
    struct Entry {
        int32_t number, lines;
        Value ref;
    };
    std::vector<Entry> entries(const Value& text) {
        CurrentFile current(text.file());
        std::vector<Entry> out;
        Value obj;
        // The index is searched by the record number of block 0, which stands for the whole text.
        itok(&obj, static_cast<int32_t>(text.datum()));
        IndexEntry c{};
        // The cursor c carries the position from IX_FIND to each IX_NEXT, so the same one must be
        // passed throughout. It also yields the block number and line count, while the returned
        // pointer is the block's record.
        for (Value* p = index_search(0x7C, 100, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &obj); p;
             p = index_search(0x7C, 100, IX_NEXT, 1, &c, nullptr, nullptr, nullptr, nullptr, &obj)) {
            // The reference is copied out of the index here, before the next search.
            Entry e{int_of(cursor_att(&c)), int_of(cursor_val(&c)), *p};
            out.push_back(e);
        }
        return out;
    }
    // Every block is numbered in order, says what its entry says and links back to block 0;
    // block 0 holds the last line index. The sum of the lines.
    uint32_t check_blocks(const Value& text, uint32_t last) {
        TextBlockView v;
        std::string b0 = record_bytes(text, 4096);
        // EXPECT is used throughout this helper because a failed ASSERT returns without a value,
        // which a function returning a number cannot do.
        EXPECT_TRUE(parse_text_block(reinterpret_cast<const uint8_t*>(b0.data()), b0.size(), &v));
        EXPECT_EQ(0u, v.fields.number);
        EXPECT_EQ(last, v.fields.link);
        uint32_t total = v.line_count;
        int32_t expected = 1;
        for (const Entry& e : entries(text)) {
            // Counting up from 1 catches a gap, a repeated number and a wrong order in one check.
            EXPECT_EQ(expected++, e.number);
            std::string b = record_bytes(e.ref, 4096);
            EXPECT_TRUE(parse_text_block(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &v));
            EXPECT_EQ(static_cast<uint32_t>(e.number), v.fields.number);
            // The link means two things: in block 0 it is the last line index, in a later block
            // the record number of block 0.
            EXPECT_EQ(text.datum(), v.fields.link);
            EXPECT_EQ(e.lines, v.line_count);
            // The record length is stored low byte first in bytes 2 and 3: 35 and 4 give 35 + 4 *
            // 256 = 1,059. A record shorter than 4 bytes counts as 0, so nothing is read past its
            // end.
            EXPECT_LE(b.size() >= 4 ? static_cast<size_t>(static_cast<uint8_t>(b[2]) | static_cast<uint8_t>(b[3]) << 8) : 0,
                      kTextBlockLimit);
            total += v.line_count;
        }
        // last is an index, so a text whose last index is 499 must add up to 500 lines.
        EXPECT_EQ(last + 1, total);
        return total;
    }
    std::string all_lines(const Value& text) { return lines_of(line(text, 0)); }
};

TEST_F(TextStorageTest, TheFirstBlockRecord) {
    Value t = stored_text({"ab", "  c"}, class_file);
    EXPECT_EQ(class_file, t.file());
    EXPECT_FALSE(t.memlink());
    // The length 28 is 18 bytes of header, 4 for "ab" and its line end, 5 for "  c" and its line
    // end, and the closing zero. Pieces that contain zeros are given with their size, since a
    // plain literal would end at the first one.
    std::string expected = std::string("\x01\x22", 2) + std::string(1, 28) + std::string(1, 0) +
                           std::string("\x0A\x20\x01\x00", 4) + std::string("\x02\x00", 2) +
                           std::string(4, '\0') + std::string("\x01\x00\x00\x00", 4) + "ab\r\n  c\r\n" +
                           std::string(1, '\0');
    EXPECT_EQ(expected, record_bytes(t, expected.size()));
    EXPECT_TRUE(entries(t).empty()) << "a one-block text has no index entries";

    // The lines now name the record and are found through the record cache.
    Image* l1 = line(t, 1);
    ASSERT_NE(nullptr, l1);
    EXPECT_EQ(t.datum(), l1->head.datum());
    EXPECT_EQ(class_file, l1->head.file());
    EXPECT_FALSE(l1->head.memlink());
    EXPECT_TRUE(cached(t, 1));

    // In the swap file the header and the lines carry the temporary flag.
    Value s = stored_text({"x"}, 1);
    // 0x2A is the 0x0A of the class file record with the bit 0x20 added.
    EXPECT_EQ(0x2A, static_cast<uint8_t>(record_bytes(s, 5)[4]));
    EXPECT_TRUE(s.tf() & F_TEMP);
}

TEST_F(TextStorageTest, LineFourHundredReadsTwoBlocks) {
    std::vector<std::string> lines = numbered(500);
    Value t = stored_text(lines, class_file);
    std::vector<Entry> es = entries(t);
    ASSERT_GE(es.size(), 2u) << "500 lines are several blocks";
    check_blocks(t, 499);

    // The lines written above are still in memory; without dropping them the read would never
    // reach the blocks.
    drop_cached_objects();
    // The counter only runs on, so each check compares it with a value taken just before.
    uint32_t before = text_block_reads();
    Image* l = line(t, 399);
    ASSERT_NE(nullptr, l);
    EXPECT_STREQ("line 400", text_line_of(l));
    EXPECT_EQ(2u, text_block_reads() - before) << "only the first block and the one holding line 400";
    EXPECT_TRUE(cached(t, 0));
    EXPECT_FALSE(cached(t, 200)) << "the blocks between are not read";
    // The block's other lines came with it: reading on reads nothing more.
    before = text_block_reads();
    EXPECT_STREQ("line 401", text_line_of(text_next_line(l)));
    EXPECT_EQ(0u, text_block_reads() - before);

    drop_cached_objects();
    EXPECT_EQ(joined(lines), all_lines(t));
}

TEST_F(TextStorageTest, ALongLineWithALineEndReadsBackWhole) {
    std::string value(300, 'v');
    // Both replacements keep the length at 300. The value now holds a full line end at 100 and a
    // lone carriage return at 200.
    value.replace(100, 2, "\r\n");
    value.replace(200, 1, "\r");
    Value t;
    {
        CurrentFile current(class_file);
        copy_value(&t, make_text_object(value.c_str(), "stoklong", false));
        write_text(text_object_of(&t));
        // The second copy swaps the memory link for the record reference that the write has put
        // into the head.
        copy_value(&t, &text_object_of(&t)->head);
    }
    Image* after = add_line("next", text_object_of(&t));
    ASSERT_NE(nullptr, after);
    write_text(after);
    drop_cached_objects();
    // Carriage returns separate the lines within a block, so a value that contains some reads back
    // whole only as the last line of its block. "next" must therefore start another one, and the
    // last index is 1.
    EXPECT_EQ(1u, text_last_index(line(t, 0))) << "no extra lines when it is read back";
    EXPECT_EQ(value, text_line_of(line(t, 0)));
    EXPECT_STREQ("next", text_line_of(line(t, 1)));
}

TEST_F(TextStorageTest, RewritingAfterChanges) {
    Value t = stored_text(numbered(500), class_file);
    // Block 0 has no index entry, hence the 1 added.
    size_t blocks = entries(t).size() + 1;
    // Changes in memory reach the blocks when the text is written again.
    change_line(line(t, 2), "changed three");
    Image* added = add_line("line 501", line(t, 0));
    ASSERT_NE(nullptr, added);
    write_text(line(t, 0));
    drop_cached_objects();
    std::vector<std::string> lines = numbered(501);
    lines[2] = "changed three";
    EXPECT_EQ(joined(lines), all_lines(t));
    check_blocks(t, 500);

    // A text made shorter gives its surplus blocks up.
    Image* first = line(t, 0);
    Value keep;
    copy_value(&keep, &first->head);
    // 501 lines less the 491 from index 10 on leave 10. No write_text follows: on a stored text
    // the deletion works on the blocks themselves.
    insert_delete_lines(line(t, 10), -491);
    drop_cached_objects();
    EXPECT_EQ(joined(std::vector<std::string>(lines.begin(), lines.begin() + 10)), all_lines(t));
    EXPECT_LT(entries(t).size() + 1, blocks);
    check_blocks(t, 9);
}

TEST_F(TextStorageTest, RewritingWithFewLinesInMemory) {
    std::vector<std::string> lines = numbered(500);
    Value t = stored_text(lines, class_file);
    drop_cached_objects();
    change_line(line(t, 399), "changed");
    EXPECT_FALSE(cached(t, 250));
    write_text(line(t, 0));
    EXPECT_FALSE(cached(t, 250)) << "the lines not in memory are taken from the old blocks";
    drop_cached_objects();
    lines[399] = "changed";
    EXPECT_EQ(joined(lines), all_lines(t));
    check_blocks(t, 499);
}

TEST_F(TextStorageTest, InsertingAndDeletingOnTheBlocks) {
    // at is the 0-based index of the line passed in; a positive n inserts that many empty lines
    // before it, a negative one deletes from it onwards.
    struct Case {
        uint32_t at;
        int32_t n;
    } cases[] = {
        {10, 3},      // inside the first block
        {0, 1},       // before line 0
        {250, 60},    // two steps, a block splits
        {499, 40},    // before the last line
        {5, -3},
        {80, -200},   // across blocks: blocks empty and go
        {0, -500},    // everything: one empty line stays
        {495, -20},   // no more than there are
    };
    for (const Case& c : cases) {
        // The model gets the same edit as the stored text and says what must be read back.
        std::vector<std::string> model = numbered(500);
        Value t = stored_text(model, class_file);
        Image* at = line(t, c.at);
        ASSERT_NE(nullptr, at);
        Image* now = insert_delete_lines(at, c.n);
        if (c.n > 0) {
            model.insert(model.begin() + c.at, static_cast<size_t>(c.n), std::string());
        } else {
            size_t m = std::min<size_t>(static_cast<size_t>(-c.n), model.size() - c.at);
            model.erase(model.begin() + c.at, model.begin() + c.at + m);
            if (model.empty()) model.push_back("");
        }
        ASSERT_NE(nullptr, now) << c.at << " " << c.n;
        // The line given back stands at the same index, or is the last line if that index is gone:
        // after {495, -20} there are 495 lines, so min(495, 494) = 494.
        uint32_t expect_at = std::min<uint32_t>(c.at, static_cast<uint32_t>(model.size() - 1));
        EXPECT_EQ(expect_at, line_number(now));
        EXPECT_EQ(model[expect_at], text_line_of(now)) << c.at << " " << c.n;
        // The flag is only meant to be set during the edit. Left on, it would keep
        // drop_trailing_empty_lines from removing anything afterwards.
        EXPECT_FALSE(run_flag(RF_LINE_EDIT));
        // Checked without a write_text, so the blocks, their numbers and the index must already be
        // right when the edit returns.
        check_blocks(t, static_cast<uint32_t>(model.size() - 1));
        drop_cached_objects();
        EXPECT_EQ(joined(model), all_lines(t)) << c.at << " " << c.n;
        delete_text(line(t, 0));
    }
}

TEST_F(TextStorageTest, AMissingBlockShortensTheText) {
    Value t = stored_text(numbered(500), class_file);
    std::vector<Entry> es = entries(t);
    // Three entries are needed so that the lost block has another one after it.
    ASSERT_GE(es.size(), 3u);
    // Blocks 0 and 1 stay; block 2 is lost.
    TextBlockView v;
    std::string b0 = record_bytes(t, 4096);
    ASSERT_TRUE(parse_text_block(reinterpret_cast<const uint8_t*>(b0.data()), b0.size(), &v));
    uint32_t kept = v.line_count + static_cast<uint32_t>(es[0].lines);
    // Entries start with block 1, so es[1] is block 2. Its index entry stays behind and now leads
    // to a freed record.
    Value gone = es[1].ref;
    delete_record(&gone);
    drop_cached_objects();
    // kept is the index of the first line in the lost block. Loading cuts the text to last index
    // kept - 1, which makes this line one past the end, and it is appended empty.
    Image* l = line(t, kept);
    ASSERT_NE(nullptr, l) << "the line just past the shortened end is made";
    EXPECT_STREQ("", text_line_of(l));
    Image* first = line(t, 0);
    // The appended line raises the last index from kept - 1 to kept.
    EXPECT_EQ(kept, first->line_count());
    EXPECT_EQ(IF_CHANGED | IF_REWRITE, first->iflags & (IF_CHANGED | IF_REWRITE)) << "to be written again";
    EXPECT_EQ("line " + std::to_string(kept), text_line_of(line(t, kept - 1)));
    EXPECT_EQ(0, take_error()) << "silently";
}

TEST_F(TextStorageTest, LinesPastTheEndOfAStoredText) {
    Value t = stored_text({"a", "b", "c"}, class_file);
    drop_cached_objects();
    Value far = t;
    // The last index is 2, so 102 is exactly 100 past the end, the furthest that is still filled
    // up.
    far.set_elem(102);
    EXPECT_NE(nullptr, text_object_of(&far)) << "100 past the end: empty lines are appended";
    EXPECT_EQ(102u, text_last_index(line(t, 0)));
    // The appended lines were never written, so dropping them brings the last index back to 2.
    // Otherwise 103 would be just one past 102 and be accepted.
    drop_cached_objects();
    far.set_elem(103);
    EXPECT_EQ(nullptr, text_object_of(&far));
    EXPECT_EQ(408, take_error());
}

TEST_F(TextStorageTest, AFirstBlockNamingMoreLinesThanATextHoldsIsDamage) {
    Value t = stored_text({"a", "", ""}, class_file);
    // Block 0's last line index (bytes 14-17) beyond any line number: a loop down from it
    // would never end.
    std::string b0 = record_bytes(t, 4096);
    size_t length = static_cast<uint8_t>(b0[2]) | static_cast<uint8_t>(b0[3]) << 8;
    // Cut to the record's own length, so that bytes read beyond its end are not written back as
    // part of it.
    b0.resize(length);
    const uint32_t damaged = 0x12345678;
    std::memcpy(b0.data() + 14, &damaged, 4);
    {
        CurrentFile current(class_file);
        Value r = t;
        r.set_elem(0);
        write_record(&r, b0.data(), b0.size(), 0);
        // The rest of the test depends on this: t must still name the damaged record.
        ASSERT_EQ(t.datum(), r.datum()) << "rewritten in place";
    }
    drop_cached_objects();
    EXPECT_EQ(nullptr, line(t, 0));
    EXPECT_EQ(107, take_error());
}

TEST_F(TextStorageTest, LoadingKeepsUnwrittenChangesOfLineZero) {
    Value t = stored_text(numbered(5), class_file);
    Image* added = add_line("six", line(t, 0));
    ASSERT_NE(nullptr, added);
    // Line 3 leaves memory; reading it again reads block 0, whose header knows five lines.
    Value k = t;
    k.set_elem(3);
    Image* l3 = text_object_of(&k);
    clear_contents(l3);
    free_object(l3);
    EXPECT_STREQ("line 4", text_line_of(line(t, 3)));
    Image* first = line(t, 0);
    // If reading block 0 replaced the count with the header's 4, the sixth line would drop out of
    // the text and never be written.
    EXPECT_EQ(5u, first->line_count()) << "line 0 still knows of the line added in memory";
    EXPECT_EQ(IF_CHANGED | IF_REWRITE, first->iflags & (IF_CHANGED | IF_REWRITE));
}

TEST_F(TextStorageTest, CopyIntoAnotherFile) {
    std::vector<std::string> lines = numbered(300);
    // File 1 is the swap file, so the source carries the temporary flag that the copy must lose.
    Value t = stored_text(lines, 1);
    Value line7 = t;
    line7.set_elem(7);
    Value copy{};
    copy_into_file(class_file, &line7, &copy);
    EXPECT_EQ(class_file, copy.file());
    EXPECT_EQ(7, copy.elem()) << "the copy names the same line";
    EXPECT_EQ(0, copy.tf() & F_TEMP);
    Value copy0 = copy;
    copy0.set_elem(0);
    EXPECT_EQ(0x0A, static_cast<uint8_t>(record_bytes(copy0, 5)[4])) << "not temporary in a class file";
    EXPECT_EQ(entries(t).size(), entries(copy0).size());
    // This also proves that the copied blocks link to the copy's own block 0: a link still holding
    // the source's record number would fail the comparison.
    check_blocks(copy0, 299);
    drop_cached_objects();
    EXPECT_EQ(joined(lines), all_lines(copy0));
    EXPECT_EQ(joined(lines), all_lines(t));
}

TEST_F(TextStorageTest, DeletingATextFreesItsBlocks) {
    Value t = stored_text(numbered(500), class_file);
    // Taken before the deletion, because afterwards the index no longer tells which records the
    // blocks had.
    std::vector<Entry> es = entries(t);
    ASSERT_FALSE(es.empty());
    delete_text(line(t, 0));
    EXPECT_TRUE(entries(t).empty());
    EXPECT_FALSE(cached(t, 0));
    for (const Entry& e : es) EXPECT_EQ(std::string(4, '\0'), record_bytes(e.ref, 4)) << "a freed record reads as zeros";
    EXPECT_EQ(std::string(4, '\0'), record_bytes(t, 4));
}

TEST_F(TextStorageTest, MovingStoredTexts) {
    Value s = stored_text({"One", "Two", "Three"}, class_file);
    Value d = stored_text(numbered(200), class_file);
    EXPECT_TRUE(move_text(line(s, 0), line(d, 0)));
    // Dropping the cache shows that the move has reached the records, without a write_text by the
    // caller.
    drop_cached_objects();
    EXPECT_EQ("One|Two|Three", all_lines(d));
    check_blocks(d, 2);
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST_F(TextStorageTest, FileLoadAndSaveGoThroughTexts) {
    dir.write("in.txt", "a\tb\r\n\r\nlast  \r\n");
    Value name;
    stoklong_plain("in.txt", &name);
    // The arguments not listed are null.
    Value* args[kMaxBuiltinArgs] = {&name};
    Value* loaded = file_load(args);
    ASSERT_NE(nullptr, loaded);
    Value text;
    copy_value(&text, loaded);
    // The tab after "a" fills up to column 8, which makes seven spaces, and the blanks after
    // "last" go. The empty line stays, whereas text_from_lines would leave it out.
    EXPECT_EQ("a       b||last", lines_of(text_object_of(&text))) << "the line text rules, empty lines kept";

    Value out;
    stoklong_plain("out.txt", &out);
    Value* save[kMaxBuiltinArgs] = {&out, &text};
    EXPECT_NE(nullptr, file_save(save));
    // Every line gets a line end, the last one too, and the spaces made from the tab are not
    // turned back.
    EXPECT_EQ("a       b\r\n\r\nlast\r\n", dir.read("out.txt"));
}

}  // namespace
}  // namespace kelp
