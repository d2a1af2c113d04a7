// Records read back into memory: their checks (damaged records give 405/406, never an
// out-of-bounds read), the older structure form, stored strings, and the warnings of loading.
#include "object/loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "object/elements.h"
#include "object/structure.h"
#include "support/object_store.h"

namespace kelp {
namespace {

using testing::items_of;
using testing::new_structure;
using testing::put16;
using testing::ref_of;
using testing::string_record;
using testing::structure_record;

// Most tests here build record bytes by hand, put them in the store with stored() and then load
// them through the returned Value. No image exists before that first access, so the loading checks
// are what runs.
class LoadingTest : public testing::ObjectStoreTest {
protected:
    // Writes raw record bytes as a new record of the class file; a Value of that kind naming it.
    Value stored(const std::string& bytes, uint8_t type = T_STRUCT, uint8_t len = 32) {
        // The zeroed Value names no record yet; write_record fills in where the bytes went. Length
        // and type are set afterwards, and they are what the loader is told to expect, so a test
        // can make them disagree with the bytes.
        Value r{};
        write_record(&r, bytes.data(), bytes.size(), 0);
        r.set_len(len);
        r.set_tf(type);
        return r;
    }
    // Taking the errors empties the list, so a second call sees only what was reported since the
    // first.
    bool saw(int code) {
        std::vector<int> c = errors.take();
        return std::find(c.begin(), c.end(), code) != c.end();
    }
};

// Items are separated by the byte 0x01 and go in pairs, value then label. The opening pair is
// element 0, so the loop adds count - 1 members: a count of 3 gives m1 and m2, each holding "v".
std::string elements_items(int count) {
    std::string items = items_of({"", "kelp"});
    for (int k = 1; k < count; ++k) items += std::string("\x01v\x01m") + std::to_string(k);
    return items;
}

TEST_F(LoadingTest, DamagedRecordsAreRefused) {
    // Element 0 carries the class name "kelp" and element 1 is m = "value". Each damaged structure
    // below departs from this record in one respect.
    std::string good = structure_record(0x02, {2, 0, 2, 0, 0, 0, 0}, items_of({"", "kelp", "value", "m"}));
    // Overwrites as many bytes as it is given, so the record keeps its size and the fields after
    // them stay in place. Callers pass an explicit length of 2 where a byte is zero, since a plain
    // literal would end there.
    auto with = [&](size_t at, std::string bytes) {
        std::string r = good;
        r.replace(at, bytes.size(), bytes);
        return r;
    };
    // The header takes 34 bytes and the item text 10 more, so the length field is set to 44. The
    // length is then right, and the missing NUL is the one thing left to refuse.
    std::string no_nul = good.substr(0, 34) + "abcdefghij";
    put16(no_nul, 2, 44);
    // The text has 14 characters, 15 with its NUL. The case using this record passes the matching
    // length 15 in the Value, so only the length field of the record is wrong.
    std::string bad_string_length = string_record(0x05, "some long text");
    put16(bad_string_length, 2, 48);
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t type;
        uint8_t len;
        int code;
    } cases[] = {
        {"length below the header", with(2, std::string("\x14\x00", 2)), T_STRUCT, 32, 405},
        {"item text without its NUL", no_nul, T_STRUCT, 32, 405},
        {"257 elements", with(18, std::string("\x01\x01", 2)), T_STRUCT, 32, 406},
        {"length byte of an image not 32", with(5, "\x10"), T_STRUCT, 32, 405},
        {"a string record for a structure", string_record(0x05, "some long text"), T_STRUCT, 32, 405},
        {"a structure record for a string", good, T_LSTRING, 15, 405},
        {"string length byte disagrees", string_record(0x05, "some long text"), T_LSTRING, 20, 405},
        {"string record length disagrees", bad_string_length, T_LSTRING, 15, 405},
        {"not a record at all", std::string(40, 'x'), T_STRUCT, 32, 405},
    };
    for (const Case& c : cases) {
        Value v = stored(c.bytes, c.type, c.len);
        // resolve clears the Value it is given when the load fails, so it works on a copy.
        Value copy = v;
        EXPECT_EQ(nullptr, resolve(&copy)) << c.what;
        EXPECT_TRUE(is_null(&copy)) << c.what << ": the Value becomes null";
        EXPECT_TRUE(saw(c.code)) << c.what;
    }
    // The sound record itself loads.
    Value v = stored(good);
    // The undamaged base record must load, or the refusals above could come from a fault common to
    // all the cases.
    EXPECT_STREQ("value", element_text(&v, "m"));
    EXPECT_TRUE(errors.take().empty());
}

// Damage inside one item costs only that item: the structure still loads with both elements, and
// the label after the bad value is still found in its place.
TEST_F(LoadingTest, DamagedItemsReadAsNull) {
    struct Case {
        const char* what;
        // Twenty hex digits in parentheses spell out the ten bytes of a Value. In the inline
        // string case, the eight text bytes are all letters and the length is 08, which leaves no
        // terminator.
        std::string item;
        int code;   // 0: no report, the Value is simply null
    } cases[] = {
        {"malformed reference", "(zz000001000000000400c)", 405},
        {"reference of 19 digits", "(000000010000000004c)", 405},
        {"inline string without its NUL", "(64636261686766650805)", 405},
        {"item longer than any string", std::string(300, 'q'), 405},
        {"memory link in a class file", "(00000001000000002012)", 0},
    };
    for (const Case& c : cases) {
        Value v = stored(structure_record(0x02, {2, 0, 2, 0, 0, 0, 0}, items_of({"", "kelp", c.item, "m"})));
        Image* s = object_of(&v);
        ASSERT_NE(nullptr, s) << c.what;
        ASSERT_EQ(2, s->count);
        EXPECT_TRUE(is_null(&s->elements[1].value)) << c.what;
        EXPECT_STREQ("m", text_of(&s->elements[1].label)) << c.what;
        std::vector<int> codes = errors.take();
        // Comparing the whole list requires exactly one report for the item, where saw() would
        // accept others beside it.
        if (c.code) EXPECT_EQ(std::vector<int>{c.code}, codes) << c.what;
        else EXPECT_TRUE(codes.empty()) << c.what;
    }
}

// The limit of 256 counts element 0, so m255 is the last member that fits. The 257 case has items
// to match its count, so the limit alone refuses it, and the whole structure is lost, not just the
// last element.
TEST_F(LoadingTest, ElementCountLimit) {
    std::string items256 = elements_items(256);
    Value v = stored(structure_record(0x02, {256, 0, 256, 0, 0, 0, 0}, items256));
    Image* s = object_of(&v);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(256, s->count);
    EXPECT_EQ(256, s->capacity);
    EXPECT_STREQ("v", element_text(&v, "m255"));
    EXPECT_TRUE(errors.take().empty());
    Value w = stored(structure_record(0x02, {257, 0, 257, 0, 0, 0, 0}, elements_items(257)));
    EXPECT_EQ(nullptr, object_of(&w));
    EXPECT_EQ(std::vector<int>{406}, errors.take());
}

TEST_F(LoadingTest, FreedRecordIsNotReportedAsBad) {
    Image* s = new_structure("kelp");
    Value sv = ref_of(s);
    write_value(&sv);
    // The record is deleted through a separate copy, so sv goes on naming it and can be resolved
    // afterwards.
    Value ref = sv;
    free_object(s);
    delete_record(&ref);
    // Drops whatever the setup reported, so that the check below concerns the resolve alone.
    errors.take();
    Value again = sv;
    EXPECT_EQ(nullptr, resolve(&again));
    EXPECT_TRUE(is_null(&again));
    EXPECT_FALSE(saw(405));
}

TEST_F(LoadingTest, OlderStructureForm) {
    // Kind 1, type 2 in byte 4, bit 0x01 of byte 6; the raw elements follow at 34, then the
    // (here empty) item text.
    auto raw = [](const std::string& value, const std::string& label, uint8_t flags) {
        std::string e(22, '\0');
        e.replace(0, value.size(), value);
        e.replace(10, label.size(), label);
        e[21] = static_cast<char>(flags);
        return e;
    };
    // Each raw Value is eight data bytes, a length and a type. The strings count their NUL, so
    // "old" has length 4. The explicit size 10 is needed because the literals contain zero bytes.
    std::string inline_old("old\0\0\0\0\0\x04\x05", 10);
    std::string seven("\x07\0\0\0\0\0\0\0\x04\x0c", 10);
    std::string label_n("n\0\0\0\0\0\0\0\x02\x05", 10);
    std::string label_me("me\0\0\0\0\0\0\x03\x05", 10);
    // Element 0 has "old" as its label, the class name. The value of "me" is left all zero, so the
    // datum compared below can only come from the WF_SELF flag.
    std::string elements = raw("", inline_old, 0) + raw(seven, label_n, 0) + raw("", label_me, WF_SELF);
    std::string r(34, '\0');
    r[0] = 1;
    r[1] = 0x22;
    put16(r, 2, static_cast<uint16_t>(34 + elements.size() + 1));
    r[4] = 0x02;
    r[5] = 32;
    r[6] = 0x01;
    put16(r, 18, 3);
    r += elements + std::string(1, '\0');
    Value v = stored(r);
    Image* s = object_of(&v);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(3, s->count);
    EXPECT_EQ(7, element_int(&v, "n"));
    Value me;
    copy_value(&me, element_value(&v, "me"));
    EXPECT_EQ(v.datum(), me.datum()) << "a raw element marked 0x20 names its own structure";
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(LoadingTest, StoredStringsAndTheirMaterialisedForms) {
    Value v = stored(structure_record(0x02, {3, 0, 3, 0, 0, 0, 0},
                                      items_of({"", "kelp", "Seven77", "a", "Eight888", "b"})));
    Image* s = object_of(&v);
    ASSERT_NE(nullptr, s);
    const Value& seven = s->elements[1].value;
    EXPECT_EQ(T_STRING, seven.type()) << "seven characters load inline";
    // String lengths include the NUL: seven characters give 8, the most a Value holds inline, and
    // eight give 9, so the second string stays in the record and the Value refers to it.
    EXPECT_EQ(8, seven.len());
    const Value& eight = s->elements[2].value;
    EXPECT_EQ(T_STORED, eight.type());
    // A stored string names the record that holds it and the item within that record, so it has
    // the datum and file of its own structure.
    EXPECT_EQ(v.datum(), eight.datum());
    EXPECT_EQ(class_file, eight.file());
    // Items are numbered from 0, two to an element, value first. The value of element 2 is
    // therefore item 2 * 2 = 4.
    EXPECT_EQ(4, eight.elem()) << "its item";
    EXPECT_EQ(9, eight.len());
    EXPECT_STREQ("Eight888", text_of(&eight));
    // Mode 1 gives an independent string block.
    Element copy = s->elements[2];
    read_element(2, 1, &copy, s);
    EXPECT_TRUE(copy.value.memlink());
    EXPECT_STREQ("Eight888", text_of(&copy.value));
    // A short buffer is not written past.
    char small[4] = {'x', 'x', 'x', 'x'};
    // The text needs nine bytes with its NUL and the buffer has four, so the call reports failure
    // and the last byte keeps its 'x'.
    EXPECT_FALSE(stored_string_text(&eight, small, sizeof small));
    EXPECT_EQ('x', small[3]);
}

TEST_F(LoadingTest, StackFrameFromTheSwapFileWarns) {
    Image* frame = new_structure("frame");
    frame->iflags |= IF_FRAME;
    Value fv = ref_of(frame);
    // Storing changes fv to name the record in file 1. The image is freed after that, so object_of
    // has to read the frame back from the file.
    make_stored(1, &fv);
    ASSERT_EQ(1, fv.file());
    Value ref = fv;
    free_object(frame);
    errors.take();
    Image* back = object_of(&ref);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->iflags & IF_FRAME);
    // Exactly one report, and it is a warning: the image is still returned with its frame flag
    // set.
    EXPECT_EQ(std::vector<int>{20409}, errors.take());
}

TEST_F(LoadingTest, SwapFileMemoryLinksAreChecked) {
    Image* live = new_structure("live");
    char item[32];
    // The item spells a memory link: eight digits of handle, file 0, element 0, length 0x20 and
    // type byte 0x12.
    std::snprintf(item, sizeof item, "(%08x000000002012)", live->head.datum());
    Image* gone = new_structure("gone");
    char stale[32];
    // The handle is written out before the image is freed, because its head cannot be read
    // afterwards.
    std::snprintf(stale, sizeof stale, "(%08x000000002012)", gone->head.datum());
    free_object(gone);
    Value* text_block = stok("a long string block");
    char wrong_kind[32];
    std::snprintf(wrong_kind, sizeof wrong_kind, "(%08x000000002012)", text_block->datum());
    // Makes stored() write into the swap file. The same kind of link in a class file record reads
    // as null without any look at the handle's target.
    run().job().class_file = 1;
    Value v = stored(structure_record(0x22, {4, 0, 4, 0, 0, 0, 0},
                                      items_of({"", "kelp", item, "a", stale, "b", wrong_kind, "c"})));
    Image* s = object_of(&v);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(live, object_of(&s->elements[1].value)) << "a live handle of the right kind is kept";
    EXPECT_TRUE(is_null(&s->elements[2].value)) << "a stale handle names nothing";
    EXPECT_TRUE(is_null(&s->elements[3].value)) << "a handle of a string block is not a structure";
    free_object(live);
}

TEST_F(LoadingTest, WhatASwapRecordHoldsIsToldFromItsBytesAsLoadingAndWritingBackGiveIt) {
    // For each record: whether its bytes alone tell what loading gives, and the Values in it
    // that name a record (reference form: datum, file, element index, length, byte 9). Where
    // they do, loading the record from the swap file must report nothing and give exactly
    // those Values (besides strings stored in the record itself), and writing the loaded image
    // back must leave the record's bytes as they were.
    const std::string plain = "a string long enough to be stored in the record";
    // Gives a structure of two elements whose only member, m, holds the item under test.
    auto member = [](const std::string& item) { return items_of({"", "kelp", item, "m"}); };
    struct Case {
        const char* what;
        // Two elements need four items. The case with an extra item therefore has five and the one
        // with an item missing has three, while the count field stays 2 in both.
        std::string items;
        // The order begins with count, cursor, capacity and flags, and the sixth field is the
        // indentation. Most cases leave everything but count and capacity at zero, so that the
        // item is what decides.
        testing::StoredFields fields;
        // True requires that writing back reproduces the bytes. The item with 00626128 is the text
        // "(ab": written plainly, its parenthesis would look like a reference, so it keeps the
        // reference form. The one with 00636261 is "abc", which needs no such form and would come
        // back as plain text, so it is not told.
        bool told;
        // Counts only Values naming other records. For 0000002a000100002022 that is datum 0x2a,
        // file 1, element 0, length 0x20 and byte 9 0x22. Strings held in the record itself count
        // as 0.
        size_t references;
    } cases[] = {
        {"a number", member("(0000000500000000040c)"), {2, 0, 2, 0, 0, 0, 0}, true, 0},
        {"a string stored in the record", member(plain), {2, 0, 2, 0, 0, 0, 0}, true, 0},
        {"the longest string an item holds", member(std::string(254, 'q')), {2, 0, 2, 0, 0, 0, 0}, true, 0},
        {"a short string that needs the reference form", member("(00626128000000000405)"), {2, 0, 2, 0, 0, 0, 0},
         true, 0},
        {"a structure of the swap file", member("(0000002a000100002022)"), {2, 1, 2, 0x02, 0, 0, 0}, true, 1},
        {"an array of the swap file", member("(0000002b000100002026)"), {2, 0, 2, 0, 0, 0, 7}, true, 1},
        {"a long string of another record", member("(00000030000100001005)"), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"a structure of a class file", member("(0000002a000200002002)"), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"a memory link", member("(00000001000100002012)"), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"a malformed reference", member("(zz000001000000000400c)"), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"an inline string without its NUL", member("(64636261686766650805)"), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"a short string that reads back as text", member("(00636261000000000405)"), {2, 0, 2, 0, 0, 0, 0}, false,
         0},
        {"a zero in reference form", member("(0000000000000000040c)"), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"capital digits", member("(0000002A000100002022)"), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"an item longer than any string", member(std::string(300, 'q')), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"a value in element 0", items_of({"x", "kelp", plain, "m"}), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"an item past the elements", member(plain) + "\x01" + "more", {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"an item missing", items_of({"", "kelp", plain}), {2, 0, 2, 0, 0, 0, 0}, false, 0},
        {"a capacity above the count", member(plain), {2, 0, 3, 0, 0, 0, 0}, false, 0},
        {"a cursor past the count", member(plain), {2, 3, 2, 0, 0, 0, 0}, false, 0},
        {"an indentation the item text does not have", member(plain), {2, 0, 2, 0, 0, 4, 0}, false, 0},
        {"a changed mark", member(plain), {2, 0, 2, IF_CHANGED, 0, 0, 0}, false, 0},
        {"a stack frame", member(plain), {2, 0, 2, IF_FRAME, 0, 0, 0}, false, 0},
        {"257 elements", elements_items(257), {257, 0, 257, 0, 0, 0, 0}, false, 0},
    };
    // From here stored() writes into file 1, the swap file, which the assertion in the loop
    // confirms for each record.
    run().job().class_file = 1;
    for (const Case& c : cases) {
        std::string rec = structure_record(0x22, c.fields, c.items);
        Value v = stored(rec);
        ASSERT_EQ(1, v.file());
        // stored() sets the plain structure type; this gives the Value the same type byte, 0x22,
        // as the record has.
        v.set_tf(0x22);
        std::vector<Value> refs;
        uint16_t elements = 0;
        uint8_t flags = 0;
        // Works from the bytes and the datum alone and runs before the structure is loaded, so the
        // answer owes nothing to an image in memory.
        bool told = swap_record_references(reinterpret_cast<const uint8_t*>(rec.data()), rec.size(), v.datum(), &refs,
                                           &elements, &flags);
        EXPECT_EQ(c.told, told) << c.what;
        // A negative answer promises nothing about what loading would give, so such records are
        // not loaded or compared.
        if (!told) continue;
        EXPECT_EQ(c.fields.count, elements) << c.what;
        EXPECT_EQ(0x22, flags) << c.what;
        ASSERT_EQ(c.references, refs.size()) << c.what;
        Image* s = object_of(&v);
        ASSERT_NE(nullptr, s) << c.what;
        EXPECT_TRUE(errors.take().empty()) << c.what;
        std::vector<Value> loaded;
        for (int k = 0; k < s->count; ++k) {
            // Value before label, element by element, is the order of the items in the record. The
            // comparison by index below depends on it.
            for (const Value* e : {&s->elements[k].value, &s->elements[k].label}) {
                // A string kept in this very record loads as a Value naming the record, but it is
                // no reference to another one and is left out of the list.
                bool own = e->type() == T_STORED && e->datum() == v.datum() && e->file() == 1;
                // Numbers and short strings take at most 8 bytes and sit in the Value itself, so a
                // greater length marks one that refers elsewhere.
                if (e->len() > 8 && !own) loaded.push_back(*e);
            }
        }
        ASSERT_EQ(refs.size(), loaded.size()) << c.what;
        for (size_t i = 0; i < refs.size(); ++i)
            EXPECT_EQ(0, std::memcmp(refs[i].b, loaded[i].b, sizeof refs[i].b)) << c.what;
        // The told records are stored without this mark, yet their bytes must survive the write
        // below, so the mark must not find its way into the record.
        EXPECT_TRUE(s->iflags & IF_CHANGED) << c.what << ": loading marks it changed";
        write_structure(s);
        EXPECT_EQ(rec, record_bytes(v, rec.size())) << c.what << ": written back as it was";
    }
    // A structure naming its own record is written back with an empty item.
    std::string rec = structure_record(0x22, {2, 0, 2, 0, 0, 0, 0}, member(plain));
    // A record can name itself only once its datum is known, so an ordinary one is written first
    // and then overwritten through the same Value. The replacement is shorter: a reference item
    // has 22 characters and the plain text 47.
    Value v = stored(rec);
    char self[kRefTextLen + 1];
    Value head = v;
    // The length and type byte are part of the reference text, so they are set to those of a swap
    // file structure before it is made.
    head.set_len(32);
    head.set_tf(0x22);
    reference_text(&head, self);
    rec = structure_record(0x22, {2, 0, 2, 0, 0, 0, 0}, member(self));
    write_record(&v, rec.data(), rec.size(), 0);
    std::vector<Value> refs;
    uint16_t elements = 0;
    uint8_t flags = 0;
    // The datum passed in is what lets the reference be recognised as the record's own.
    EXPECT_FALSE(swap_record_references(reinterpret_cast<const uint8_t*>(rec.data()), rec.size(), v.datum(), &refs,
                                        &elements, &flags));
    // Records that are not structures of the current form are also answered with false: a string
    // record, the older form (kind 1 with bit 0x01 of byte 6) and bytes that are no record. They
    // are never stored, so the datum 99 is arbitrary.
    std::string string_rec = string_record(0x05, plain);
    std::string older = structure_record(0x02, {0, 0, 0, 0, 0, 0, 0}, "");
    older[0] = 1;
    older[6] = 1;
    for (const std::string& r : {string_rec, older, std::string(40, 'x')})
        EXPECT_FALSE(swap_record_references(reinterpret_cast<const uint8_t*>(r.data()), r.size(), 99, &refs, &elements,
                                            &flags));
    errors.take();
}

}  // namespace
}  // namespace kelp
