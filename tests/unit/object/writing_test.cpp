// Structures and long strings written to record files and read back: record bytes against
// layouts written out by hand, round trips after the caches were emptied, the rules for what
// travels between files, shared long strings, memory-only objects and the stacks.
#include "object/writing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/run_state.h"
#include "object/words.h"
#include "object/elements.h"
#include "object/loading.h"
#include "lib/word_builtins.h"
#include "store/btree.h"
#include "object/frames.h"
#include "store/object_model_link.h"
#include "support/object_store.h"

namespace kelp {
namespace {

using testing::items_of;
using testing::new_structure;
using testing::ref_of;
using testing::string_record;
using testing::structure_record;

std::string hex8(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

class WritingTest : public testing::ObjectStoreTest {
protected:
    void TearDown() override {
        writer_state() = WriterState{};
        ObjectStoreTest::TearDown();
    }
    Value member(const Value& s, const char* name) {
        Value* v = element_value(&s, name);
        Value out{};
        copy_value(&out, v);
        return out;
    }
    std::string member_text(const Value& s, const char* name) {
        const char* t = element_text(&s, name);
        return t ? t : "<null>";
    }
};

TEST_F(WritingTest, StructureRecordInAClassFile) {
    Image* sub = new_structure("sub");
    Value subv = ref_of(sub);
    set_element_int(&subv, "x", 1);

    Image* s = new_structure("rec", 8);
    Value sv = ref_of(s);
    set_element_text(&sv, "short", "abc");
    set_element_text(&sv, "long", "a long string value");
    set_element_int(&sv, "num", 258);
    Value f;
    ftok(&f, 2.5);
    set_element_value(&sv, "flt", &f);
    Value day{};
    day.set_datum(12345);
    day.set_len(4);
    day.set_tf(T_DATE);
    set_element_value(&sv, "day", &day);
    set_element_value(&sv, "sub", &subv);
    set_element_value(&sv, "self", &sv);
    s->cursor = 3;

    write_value(&sv);
    EXPECT_TRUE(errors.take().empty());
    ASSERT_FALSE(sv.memlink());
    EXPECT_EQ(class_file, sv.file());
    Value subref = member(sv, "sub");
    ASSERT_EQ(class_file, subref.file()) << "the nested structure was written into the same file";
    ASSERT_FALSE(subref.memlink());

    // 2.5 is the double 0x4004000000000000: datum 0, file field 0x4004, element index 0.
    std::string items = items_of({"", "rec", "abc", "short", "a long string value", "long",
                                  "(0000010200000000040c)", "num", "(00000000400400000808)", "flt",
                                  "(00003039000000000403)", "day",
                                  "(" + hex8(subref.datum()) + "000200002002)", "sub", "", "self"});
    std::string expected = structure_record(0x02, {8, 3, 8, IF_FIRST, 0, 0, 0}, items);
    EXPECT_EQ(expected, record_bytes(sv, expected.size()));
    std::string sub_expected =
        structure_record(0x02, {2, 1, 2, IF_FIRST, 0, 0, 0}, items_of({"", "sub", "(0000000100000000040c)", "x"}));
    EXPECT_EQ(sub_expected, record_bytes(subref, sub_expected.size()));

    // Strings now read from the item text; the self-reference was written as an empty item.
    EXPECT_EQ(T_STORED, s->elements[2].value.type());
    EXPECT_EQ(WF_SELF, s->elements[7].flags & WF_SELF);

    // Read back after the caches were emptied: every member equal, the self-reference null.
    drop_cached_objects();
    EXPECT_EQ("abc", member_text(sv, "short"));
    EXPECT_EQ("a long string value", member_text(sv, "long"));
    EXPECT_EQ(258, element_int(&sv, "num"));
    Value flt = member(sv, "flt");
    EXPECT_EQ(T_FLOAT, flt.type());
    EXPECT_EQ(2.5, flt.as_float()) << "a float keeps its bytes in a class file";
    Value d = member(sv, "day");
    EXPECT_EQ(T_DATE, d.type());
    EXPECT_EQ(12345, d.as_int());
    Value again = member(sv, "sub");
    EXPECT_EQ(1, element_int(&again, "x"));
    EXPECT_TRUE(is_null(element_value(&sv, "self")));
    EXPECT_TRUE(errors.take().empty());
    // A structure read from an item text is marked changed.
    EXPECT_TRUE(object_of(&sv)->iflags & IF_CHANGED);
}

TEST_F(WritingTest, MovedElementsKeepTheirStringsWhenWrittenAgain) {
    // Strings of a written structure read from its item text; after elements moved, writing it
    // again must not read an item that this write has already replaced.
    Image* s = new_structure("kelp", 4);
    Value sv = ref_of(s);
    set_element_text(&sv, "a", "the first long string");
    set_element_text(&sv, "b", "the second long string");
    write_value(&sv);
    ASSERT_EQ(T_STORED, s->elements[1].value.type());
    word_class_op("wordatins", &sv, 2, 1, nullptr);   // an empty element before "a"
    write_value(&sv);
    word_class_op("wordatdel", &sv, 2, 1, nullptr);   // and away again
    set_element_text(&sv, "c", "a third long string");
    write_value(&sv);
    drop_cached_objects();
    EXPECT_EQ("the first long string", member_text(sv, "a"));
    EXPECT_EQ("the second long string", member_text(sv, "b"));
    EXPECT_EQ("a third long string", member_text(sv, "c"));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(WritingTest, PlaceholderRecordIsZeros) {
    // A frame while the stacks are written keeps only the placeholder that gave it its number.
    Image* frame = new_structure("frame");
    Value fv = ref_of(frame);
    set_element_text(&fv, "local", "value");
    frame->iflags |= IF_FRAME;
    run().job().stack_top = fv;
    write_stacks('r');
    Value top = run().job().stack_top;
    ASSERT_FALSE(top.memlink());
    EXPECT_EQ(1, top.file());
    EXPECT_EQ(std::string(10, '\0'), record_bytes(top, 10));
    EXPECT_EQ(frame, object_of(&top)) << "the frame's image stays";
    // The final mode writes the frame's own record.
    write_stacks('n');
    std::string rec = record_bytes(top, 40);
    EXPECT_EQ('\x02', rec[0]);
    EXPECT_EQ('\x22', rec[1]);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(WritingTest, StringsThatLookLikeReferencesRoundTrip) {
    struct Case {
        const char* text;
    } cases[] = {{"(abc"}, {"(0000000100000000040c)"}, {"a\x01" "b"}, {"(a rather long text)"},
                 {"long text \x01 with a separator"}, {"plain"}};
    Image* s = new_structure("kelp", 8);
    Value sv = ref_of(s);
    int n = 0;
    for (const Case& c : cases) set_element_text(&sv, ("m" + std::to_string(n++)).c_str(), c.text);
    write_value(&sv);
    drop_cached_objects();
    n = 0;
    for (const Case& c : cases) EXPECT_EQ(c.text, member_text(sv, ("m" + std::to_string(n++)).c_str()));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(WritingTest, CopyRulesBetweenSwapAndClassFile) {
    // A swap-file structure naming a class-file structure keeps the reference.
    Image* c = new_structure("c");
    Value cv = ref_of(c);
    set_element_text(&cv, "name", "in the class file");
    write_value(&cv);
    ASSERT_EQ(class_file, cv.file());

    Image* w = new_structure("w");
    Value wv = ref_of(w);
    set_element_value(&wv, "target", &cv);
    make_stored(1, &wv);
    ASSERT_EQ(1, wv.file());
    drop_cached_objects();
    Value t = member(wv, "target");
    EXPECT_EQ(class_file, t.file());
    EXPECT_EQ(cv.datum(), t.datum());
    EXPECT_EQ("in the class file", member_text(t, "name"));

    // A class-file structure naming a swap-file structure copies it into the class file.
    Image* tmp = new_structure("tmp");
    Value tv = ref_of(tmp);
    set_element_text(&tv, "name", "temporary");
    make_stored(1, &tv);
    ASSERT_EQ(1, tv.file());
    Image* k = new_structure("k");
    Value kv = ref_of(k);
    set_element_value(&kv, "other", &tv);
    write_value(&kv);
    Value copied = member(kv, "other");
    EXPECT_EQ(class_file, copied.file());
    EXPECT_NE(tv.datum(), copied.datum());
    drop_cached_objects();
    Value back = member(kv, "other");
    EXPECT_EQ(class_file, back.file());
    EXPECT_EQ("temporary", member_text(back, "name"));
    EXPECT_EQ("temporary", member_text(tv, "name")) << "the original stays in the swap file";
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(WritingTest, CopyingObjectsThatNameEachOther) {
    Image* a = new_structure("a");
    Image* b = new_structure("b");
    Value av = ref_of(a), bv = ref_of(b);
    set_element_value(&av, "peer", &bv);
    set_element_value(&bv, "peer", &av);
    make_stored(1, &av);
    ASSERT_EQ(1, av.file());
    Value copy{};
    copy_into_file(class_file, &av, &copy);
    ASSERT_EQ(class_file, copy.file());
    drop_cached_objects();
    Value bcopy = member(copy, "peer");
    EXPECT_EQ(class_file, bcopy.file());
    Value back = member(bcopy, "peer");
    EXPECT_EQ(copy.datum(), back.datum()) << "the copies name each other";
    // The originals stay as they were, in the swap file.
    Value b_orig = member(av, "peer");
    EXPECT_EQ(1, b_orig.file());
    EXPECT_EQ(av.datum(), member(b_orig, "peer").datum());
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(WritingTest, EqualLongStringsShareOneRecord) {
    const char* text = "(a string shared in its file)";
    Image* s1 = new_structure("kelp");
    Value v1 = ref_of(s1);
    set_element_text(&v1, "t", text);
    write_value(&v1);
    Value r1 = s1->elements[1].value;
    ASSERT_EQ(class_file, r1.file());
    ASSERT_GT(r1.len(), 8);
    EXPECT_EQ(string_record(T_LSTRING, text), record_bytes(r1, 8 + std::strlen(text) + 1));
    // After the caches were emptied the text is made afresh; writing it finds the record again.
    drop_cached_objects();
    Image* s2 = new_structure("kelp");
    Value v2 = ref_of(s2);
    set_element_text(&v2, "t", text);
    write_value(&v2);
    Value r2 = s2->elements[1].value;
    EXPECT_EQ(r1.datum(), r2.datum());
    EXPECT_EQ(class_file, r2.file());
    // The index entry: kind "z", obj the word hash, att the text hash.
    Value hash;
    itok(&hash, text_hash(text, std::strlen(text) + 1));
    IndexEntry cursor{};
    Value* found = index_search('z', 0, IX_FIND, 2, &cursor, nullptr, nullptr, nullptr, &hash, words().hash);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(r1.datum(), found->datum());
    EXPECT_EQ(nullptr, index_search('z', 0, IX_NEXT, 2, &cursor, nullptr, nullptr, nullptr, &hash, words().hash))
        << "one record, one entry";
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(WritingTest, IndexKeysNamingObjectsOutsideTheFile) {
    link_object_model({.sweep_file_references = nullptr, .place_key_object = place_key_object});
    // A never-written structure, one of the swap file, and a long string held only in memory.
    Image* fresh = new_structure("fresh");
    Value fv = ref_of(fresh);
    set_element_text(&fv, "name", "never written");
    Image* swap = new_structure("swap");
    Value sv = ref_of(swap);
    set_element_text(&sv, "name", "in the swap file");
    make_stored(1, &sv);
    struct Case {
        const Value* key;   // none: a long string made just before it is added
        const char* name;   // the member the stored key's object holds, or none for the string
    } cases[] = {{&fv, "never written"}, {&sv, "in the swap file"}, {nullptr, nullptr}};
    uint8_t kind = 0x30;
    for (const Case& c : cases) {
        const Value* key = c.key ? c.key : stok("A Long Key Text");
        index_add(kind, 0, nullptr, nullptr, nullptr, nullptr, nullptr, key);
        IndexEntry cursor{};
        index_search(kind, 0, IX_FIND, 0, &cursor, nullptr, nullptr, nullptr, nullptr, nullptr);
        const Value* obj = cursor_obj(&cursor);
        ASSERT_NE(nullptr, obj);
        EXPECT_EQ(class_file, obj->file());
        EXPECT_FALSE(obj->memlink());
        Value back;
        copy_value(&back, obj);
        drop_cached_objects();
        if (c.name) EXPECT_EQ(c.name, member_text(back, "name"));
        else EXPECT_STREQ("a long key text", text_of(&back)) << "stored lower-cased";
        ++kind;
    }
    EXPECT_EQ("in the swap file", member_text(sv, "name")) << "the swap-file original stays";
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(WritingTest, ClassFilesNeverStoreMemoryLinks) {
    // A text only in memory is written first: the class file stores its record's reference,
    // never a handle.
    Image* line = create_object(0, T_TEXT, "a line", nullptr, "test");
    Value lv = ref_of(line);
    Image* s = new_structure("kelp");
    Value sv = ref_of(s);
    set_element_value(&sv, "text", &lv);
    write_value(&sv);
    Value stored{};
    copy_value(&stored, element_value(&sv, "text"));
    ASSERT_FALSE(stored.memlink());
    EXPECT_EQ(class_file, stored.file());
    char ref[kRefTextLen + 1];
    reference_text(&stored, ref);
    std::string expected = structure_record(0x02, {2, 1, 2, IF_FIRST, 0, 0, 0}, items_of({"", "kelp", ref, "text"}));
    EXPECT_EQ(expected, record_bytes(sv, expected.size()));
}

TEST_F(WritingTest, MemoryOnlyObjectsWhenNoFileIsCurrent) {
    run().job().class_file = 0;
    Image* a = new_structure("kelp");
    Value av = ref_of(a);
    write_value(&av);
    EXPECT_FALSE(av.memlink());
    EXPECT_EQ(0, av.file());
    EXPECT_EQ(1u, av.datum());
    EXPECT_EQ(&a->head, find_record(&av));
    drop_cached_objects();
    EXPECT_EQ(a, object_of(&av)) << "a memory-only object is kept";

    // The counter comes round without giving a number that a live object holds.
    Image* b = new_structure("kelp");
    Value bv = ref_of(b);
    write_value(&bv);
    ASSERT_EQ(2u, bv.datum());
    for (uint32_t n = 3; n <= 0xFFFF; ++n) {
        Image* t = create_object(0, T_STRUCT, nullptr, nullptr, "test");
        ASSERT_TRUE(make_memory_only(&t->head));
        ASSERT_EQ(n, t->head.datum());
        free_object(t);
    }
    Image* c = new_structure("kelp");
    Value cv = ref_of(c);
    write_value(&cv);
    EXPECT_EQ(3u, cv.datum()) << "1 and 2 are still in use";
    EXPECT_EQ(a, object_of(&av));
    EXPECT_EQ(b, object_of(&bv));
}

TEST_F(WritingTest, ReleasingAStoredObjectDeletesItsRecord) {
    Image* s = new_structure("kelp");
    Value sv = ref_of(s);
    set_element_int(&sv, "n", 5);
    write_value(&sv);
    ASSERT_EQ('\x02', record_bytes(sv, 1)[0]);
    release_value(&s->head);
    EXPECT_EQ(0u, s->head.datum());
    EXPECT_EQ(0, s->count);
    EXPECT_EQ(std::string(4, '\0'), record_bytes(sv, 4)) << "the record was freed";
    errors.take();
}

TEST_F(WritingTest, RecordLongerThanItsLengthFieldIsRefused) {
    Image* s = new_structure("kelp", 256);
    Value sv = ref_of(s);
    set_element_int(&sv, "n", 1);
    write_value(&sv);
    std::string before = record_bytes(sv, 64);
    // 254 more members of 254 characters: an item text beyond the 16-bit record length.
    std::string text(254, 'x');
    for (int i = 1; i < 255; ++i) set_element_text(&sv, ("m" + std::to_string(i)).c_str(), text.c_str());
    write_value(&sv);
    EXPECT_EQ(std::vector<int>{141}, errors.take());
    EXPECT_EQ(before, record_bytes(sv, 64)) << "the record keeps its last sound contents";
    EXPECT_EQ(text, member_text(sv, "m254")) << "the structure stays whole in memory";
    EXPECT_TRUE(s->iflags & IF_CHANGED);
}

TEST_F(WritingTest, VariableReferencesAreNotWritten) {
    Value ref{};
    ref.set_datum(0x00020000);
    ref.set_len(34);
    ref.set_tf(T_VARREF);
    write_value(&ref);
    EXPECT_EQ(std::vector<int>{401}, errors.take());
    Value copy{};
    copy_into_file(class_file, &ref, &copy);
    EXPECT_EQ(std::vector<int>{402}, errors.take());
    EXPECT_TRUE(is_null(&copy));
}

TEST_F(WritingTest, StacksWrittenAndReloaded) {
    set_job_frame(0, nullptr);
    Image* caller = new_structure("method0");
    Image* top = new_structure("method1");
    Value cv = ref_of(caller), tv = ref_of(top);
    Value obj = ref_of(new_structure("data"));
    set_element_value(&tv, "from", &cv);
    set_element_value(&tv, "object", &obj);
    caller->iflags |= IF_FRAME;
    top->iflags |= IF_FRAME;
    run().job().stack_top = tv;
    write_stacks('r');
    EXPECT_EQ(nullptr, current_frame()) << "the running frame is found again only by the reload";
    EXPECT_FALSE(run().job().stack_top.memlink());
    EXPECT_FALSE(caller->head.memlink()) << "the caller reached through 'from' was written";
    EXPECT_TRUE(object_of(&obj)->head.memlink()) << "objects the keep test does not hold stay memory links";
    EXPECT_EQ(1, caller->head.file());
    EXPECT_EQ(class_file, current_file_number()) << "the current file is restored";
    drop_cached_objects();   // frames pass the keep test
    reload_stacks();
    EXPECT_EQ(top, current_frame());
    set_job_frame(0, nullptr);
    EXPECT_TRUE(errors.take().empty());
}

}  // namespace
}  // namespace kelp
