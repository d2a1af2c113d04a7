// The text forms of the pack file, written out by hand: values and labels, items of an item text
// and stored index fields as the pack file shows them, the data, Struct, index and entries lines,
// the trailer, and the lines a reader must refuse.
#include "persist/pack_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kelp {
namespace {

// Only the kind and the text are set here, which is enough because same() looks at nothing else in
// a text.
PackValue text(const std::string& t) {
    PackValue p;
    p.kind = PackValue::Kind::Text;
    p.text = t;
    return p;
}
// Builds the number as it stands in memory. The length 4 and T_INT are needed as well as the
// number, since same() compares all ten bytes; a negative number goes in as its 32-bit two's
// complement pattern.
PackValue integer(int32_t n) {
    PackValue p;
    p.kind = PackValue::Kind::Integer;
    p.v.set_datum(static_cast<uint32_t>(n));
    p.v.set_len(4);
    p.v.set_tf(T_INT);
    return p;
}
PackValue exact(const Value& v) {
    PackValue p;
    p.kind = PackValue::Kind::Exact;
    p.v = v;
    return p;
}
// Zeroed first, so that a byte ftok might leave alone has a known content when the ten bytes are
// compared or printed.
Value float_value(double d) {
    Value v{};
    ftok(&v, d);
    return v;
}
// Ten bytes of a Value, written out.
Value bytes(std::initializer_list<int> b) {
    // A list shorter than ten leaves the remaining bytes 0. The loop does not check the length, so
    // a caller must not give more than the value holds.
    Value v{};
    int i = 0;
    for (int x : b) v.b[i++] = static_cast<uint8_t>(x);
    return v;
}

// Kinds must agree before contents count: the text "12" and the number 12 are different values.
// For every kind but Text the ten bytes decide, so a null read back must also have the bytes of a
// fresh PackValue.
bool same(const PackValue& a, const PackValue& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == PackValue::Kind::Text) return a.text == b.text;
    return std::memcmp(a.v.b, b.v.b, 10) == 0;
}

// Each case is written and read back both as a value and as a label. A label has no quotes around
// it, so the text "12" becomes x"3132" there; a bare 12 would come back as the number. The float
// shows the order of the exact form: 1.5 is 3ff80000 00000000, written low word first, then length
// 08 and type 08.
TEST(PackFormat, ValuesAndLabelsInTheirWrittenForms) {
    struct Case {
        PackValue p;
        const char* value;   // after the colon
        const char* label;   // before it
    } cases[] = {
        {PackValue{}, "", ""},
        {text("Ada"), "\"Ada\"", "Ada"},
        {text("say \"hi\": now"), "\"say \"hi\": now\"", "x\"73617920226869223a206e6f77\""},
        {text("one\r\ntwo"), "x\"6f6e650d0a74776f\"", "x\"6f6e650d0a74776f\""},
        {text("12"), "\"12\"", "x\"3132\""},
        {text("-x"), "\"-x\"", "x\"2d78\""},
        {text(" lead"), "\" lead\"", "x\"206c656164\""},
        {text("(x"), "\"(x\"", "x\"2878\""},
        {text("x\"y"), "\"x\"y\"", "x\"782279\""},
        {integer(12), "12", "12"},
        {integer(-12), "-12", "-12"},
        {exact(float_value(1.5)), "(000000003ff800000808)", "(000000003ff800000808)"},
        {PackValue::record(12, 3, 10, 32), "(12,3,10,32)", "(12,3,10,32)"},
    };
    for (const Case& c : cases) {
        std::string label = c.label;
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format_pack_value(c.p), c.value);
        EXPECT_EQ(format_pack_label(c.p), label);
        PackValue back;
        ASSERT_TRUE(parse_pack_value(c.value, &back));
        EXPECT_TRUE(same(back, c.p));
        // The same variable takes the second result, so the label parser has to replace whatever
        // the value parser left in it.
        ASSERT_TRUE(parse_pack_label(label, &back));
        EXPECT_TRUE(same(back, c.p));
    }
    // The reader takes a label without the blanks at either end, as an element line has them.
    PackValue p;
    ASSERT_TRUE(parse_pack_label("  name ", &p));
    EXPECT_TRUE(same(p, text("name")));
}

TEST(PackFormat, FormsThatAreNoValueAreRefused) {
    // One step outside each form: a lone quote cannot both open and close, hex digits come in
    // pairs, a reference has exactly four numbers with a record above 0 and a type that fits a
    // byte, and the exact form has exactly 20 hex digits. The two long integers lie just beyond
    // the 32-bit signed range.
    for (const char* bad : {"\"", "x\"6\"", "x\"zz\"", "x\"41", "(12,0,2)", "(0,0,2,32)", "(12,0,2,32,1)",
                            "(12,0,256,32)", "(99999999999,0,2,32)", "(0000000c00000000040)", "(0000000c00000000040g)",
                            "abc", "12a", "1 2", "2147483648", "-2147483649", "--1"}) {
        PackValue p;
        EXPECT_FALSE(parse_pack_value(bad, &p)) << bad;
    }
    // Quotes are right for a value but not for a label, and a label that starts like a number must
    // be one to its end.
    for (const char* bad : {"\"quoted\"", "x\"1\"", "(1)", "12b"}) {
        PackValue p;
        EXPECT_FALSE(parse_pack_label(bad, &p)) << bad;
    }
}

// An item that opens with a parenthesis must be a full 20-digit form, otherwise it is refused and
// not taken as text. In (0000000f000200032002) the digits are record 15, file 2, element 3, length
// 0x20 and type 2; the pack value drops the file and gives record(15, 3, 2, 32).
TEST(PackFormat, ItemsOfAnItemText) {
    struct Case {
        std::string item;
        bool sound;
        PackValue p;
    } cases[] = {
        {"", true, PackValue{}},
        {"Ada", true, text("Ada")},
        {"(0000000c00000000040c)", true, integer(12)},
        // A reference keeps its record, element index, length and type; its file is the holder's.
        {"(0000000f000200032002)", true, PackValue::record(15, 3, 2, 32)},
        {"(0000000b000200001105)", true, PackValue::record(11, 0, 5, 17)},
        // A memory link has no meaning outside the swap file: it reads as null.
        {"(00000001000100002012)", true, PackValue{}},
        {"(00000000000000000503)", true, exact(bytes({0, 0, 0, 0, 0, 0, 0, 0, 5, 3}))},
        {"(12", false, PackValue{}},
        {"(41424344454647480801)", false, PackValue{}},   // an inline string without its NUL
        {std::string(255, 'a'), false, PackValue{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        PackValue p;
        ASSERT_EQ(pack_value_of_item(c.item.data(), c.item.size(), &p), c.sound);
        // After a refusal nothing is expected of the result, so it is compared for sound items
        // only.
        if (c.sound) {
            EXPECT_TRUE(same(p, c.p));
        }
    }
}

// Each field must survive the way to the pack value and back byte for byte. 430 is 0x1AE, stored
// as 0, 0, 1, 0xAE, while a record number has its low byte first. "hash" has length 5 because the
// NUL counts. The field with an x after its NUL stays exact, as a text would lose that byte.
TEST(PackFormat, StoredIndexFieldsAndBack) {
    struct Case {
        Value field;   // stored form
        PackValue p;
    } cases[] = {
        {Value{}, PackValue{}},
        {bytes({'h', 'a', 's', 'h', 0, 0, 0, 0, 5, 5}), text("hash")},
        // Integers are stored most significant byte first; the pack shows the number.
        {bytes({0, 0, 1, 0xAE, 0, 0, 0, 0, 4, 12}), integer(430)},
        {bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 12}), integer(0)},
        {bytes({0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 4, 12}), integer(-2)},
        {bytes({12, 0, 0, 0, 0, 0, 0, 0, 32, 2}), PackValue::record(12, 0, 2, 32)},
        {bytes({234, 0, 0, 0, 0, 0, 0, 0, 27, 5}), PackValue::record(234, 0, 5, 27)},
        // Bytes no stored form holds stay as they are.
        {bytes({'a', 'b', 0, 'x', 0, 0, 0, 0, 3, 5}), exact(bytes({'a', 'b', 0, 'x', 0, 0, 0, 0, 3, 5}))},
        {bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 8, 8}), exact(bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 8, 8}))},
    };
    for (const Case& c : cases) {
        PackValue p = pack_value_of_field(c.field);
        SCOPED_TRACE(format_pack_value(p));
        EXPECT_TRUE(same(p, c.p));
        Value back;
        ASSERT_TRUE(field_of_pack_value(p, &back));
        EXPECT_EQ(std::memcmp(back.b, c.field.b, 10), 0);
    }
    // Eight characters and their NUL need nine bytes, one more than the eight that precede length
    // and type.
    Value f;
    EXPECT_FALSE(field_of_pack_value(text("eight ch"), &f)) << "a stored short string holds seven characters";
}

TEST(PackFormat, KeyTexts) {
    IndexEntry e{};
    // Twelve characters are copied without a NUL; the zeroed entry supplies the end of the text.
    std::memcpy(e.b + EO_TEXT, "ada lovelace", 12);
    PackValue p = pack_value_of_key_text(e);
    EXPECT_TRUE(same(p, text("ada lovelace")));
    IndexEntry back{};
    ASSERT_TRUE(key_text_of_pack_value(p, &back));
    // The whole entry is compared, so this also shows that nothing outside the key text was
    // written.
    EXPECT_EQ(std::memcmp(back.b, e.b, sizeof e.b), 0);
    // Bytes the key writer never leaves (a capital, something after the end) are kept whole.
    IndexEntry odd{};
    std::memcpy(odd.b + EO_TEXT, "Ada\0x", 5);
    p = pack_value_of_key_text(odd);
    // The value now carries the full 21 bytes of the field, NULs included, not just the text up to
    // the first NUL. It is still of kind Text, and its embedded NUL forces the hex form: 41 64 61
    // 00 78.
    EXPECT_EQ(p.text.size(), 21u);
    EXPECT_EQ(format_pack_value(p).substr(0, 12), "x\"4164610078");
    PackValue read;
    ASSERT_TRUE(parse_pack_value(format_pack_value(p), &read));
    ASSERT_TRUE(key_text_of_pack_value(read, &back));
    EXPECT_EQ(std::memcmp(back.b, odd.b, sizeof odd.b), 0);
    EXPECT_FALSE(key_text_of_pack_value(text("twenty characters..."), &back));
}

TEST(PackFormat, TheLinesOfThePackFile) {
    PackDataLine d;
    d.record = 2;
    d.b1 = 0x22;
    d.length = 74;
    d.b4 = 6;
    d.b5 = 32;
    d.l14 = 10;
    d.referred = true;
    // Numbers are decimal, so 0x22 appears as 34. The three zeros are fields left at their
    // defaults, and the closing 1 is the referred flag.
    EXPECT_EQ(format_data_line(d), "KelpData:\"2,34,74,6,32,0,0,0,10,1\"");
    PackStructLine s{5, 1, 5, 2, 3, 4, 70000};
    EXPECT_EQ(format_struct_line(s), "  Struct:\"5,1,5,2,3,4,70000\"");
    EXPECT_EQ(format_index_line(129, 0), "KelpIndex:\"129,0\"");
    EXPECT_EQ(format_entries_line(25), "KelpEntries:\"25\"");
    EXPECT_EQ(format_element_line("name", "\"Ada\""), "  name:\"Ada\"");
    // Blanks pad the counts to 20 characters, and the end-of-file byte 0x1A makes 21. This fixed
    // size lets a reader find the trailer by counting back from the end of the file.
    EXPECT_EQ(format_trailer(1, 2), std::string("Count:1/2           \x1A"));
    // Two ten-digit counts would need 27 characters with "Count:" and the slash. The writer
    // returns an empty string rather than a cut-off number.
    EXPECT_EQ(format_trailer(4000000000u, 4000000000u), "") << "the counts do not fit in 20 characters";

    PackDataLine rd;
    ASSERT_TRUE(parse_data_line(format_data_line(d), &rd));
    EXPECT_EQ(rd.record, 2u);
    EXPECT_EQ(rd.length, 74);
    EXPECT_EQ(rd.l14, 10u);
    EXPECT_TRUE(rd.referred);
    PackStructLine rs;
    ASSERT_TRUE(parse_struct_line("  Struct:\"5,1,5,2,3,4,70000\"", &rs));
    EXPECT_EQ(rs.line_count, 70000u) << "a page keeps its array's record number, which may pass 65,535";
    uint8_t kind, prob;
    ASSERT_TRUE(parse_index_line("KelpIndex:\"129,27\"", &kind, &prob));
    EXPECT_EQ(kind, 129);
    EXPECT_EQ(prob, 27);
    uint32_t referred, records, n;
    // The parser gets the 20 characters without the 0x1A. The referred count comes first, then the
    // count of all records.
    ASSERT_TRUE(parse_trailer("Count:1/2           ", &referred, &records));
    EXPECT_EQ(referred, 1u);
    EXPECT_EQ(records, 2u);
    ASSERT_TRUE(parse_entries_line("KelpEntries:\"25\"", &n));
    EXPECT_EQ(n, 25u);
    std::string label, value;
    // The split is at the first colon, since the value may hold colons of its own. The label keeps
    // its leading blanks here; parse_pack_label takes them off.
    ASSERT_TRUE(split_element_line("  quote:\"a: b\"", &label, &value));
    EXPECT_EQ(label, "  quote");
    EXPECT_EQ(value, "\"a: b\"");
    EXPECT_FALSE(split_element_line("", &label, &value));

    // Covers a missing quote, nine and eleven numbers, 256 in a byte field, 65536 in a 16-bit
    // field, a flag that is neither 0 nor 1, a negative number, stray blanks and an empty field.
    for (const char* bad : {"KelpData:2,34,74,6,32,0,0,0,10,1", "KelpData:\"2,34,74,6,32,0,0,0,10\"",
                            "KelpData:\"2,34,74,6,32,0,0,0,10,1,1\"", "KelpData:\"2,256,74,6,32,0,0,0,10,1\"",
                            "KelpData:\"2,34,65536,6,32,0,0,0,10,1\"", "KelpData:\"2,34,74,6,32,0,0,0,10,2\"",
                            "KelpData:\"2,34,74,6,32,0,0,0,-1,1\"", "KelpData:\"2,34,74,6,32,0,0,0,10,1\" ",
                            "KelpData:\"2, 34,74,6,32,0,0,0,10,1\"", "KelpData:\"2,34,74,6,32,0,0,,10,1\""})
        EXPECT_FALSE(parse_data_line(bad, &rd)) << bad;
    // 70000 is refused as the first number although the last one may hold it; the two leading
    // blanks belong to the form.
    for (const char* bad : {"  Struct:\"5,1,5,2,3,4\"", "  Struct:\"70000,1,5,2,3,4,0\"", "Struct:\"5,1,5,2,3,4,0\""})
        EXPECT_FALSE(parse_struct_line(bad, &rs)) << bad;
    // More records referred to than counted (5/3) is refused, as is anything but blanks after the
    // second number.
    for (const char* bad : {"Count:              ", "Count:5/3           ", "Count:1/2x          ",
                            "count:1/2           ", "Count:1/2     3     ", "Count:1-2           "})
        EXPECT_FALSE(parse_trailer(bad, &referred, &records)) << bad;
}

}  // namespace
}  // namespace kelp
