#include "object/text_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelp {
namespace {

std::vector<std::string_view> views(const std::vector<std::string>& lines) {
    return std::vector<std::string_view>(lines.begin(), lines.end());
}

TEST(TextBlockTest, BuildsTheRecordLayout) {
    std::vector<std::string> lines = {"ab", "", "xyz"};
    TextBlockFields f;
    f.type_flags = T_TEXT | F_TEMP | F_MEMLINK | F_HEAD;   // only 0x2F of it is kept
    f.number = 0;
    f.link = 2;
    std::vector<uint8_t> expected = {
        1, 0x22, 30, 0,            // kind, mark, length 18 + 11 + 1
        0x2A, 32, 1, 0,            // byte 9 & 0x2F, length byte, plain blocks, 0
        3, 0,                      // three lines
        0, 0, 0, 0,                // block number 0
        2, 0, 0, 0,                // block 0: the last line index
        'a', 'b', '\r', '\n', '\r', '\n', 'x', 'y', 'z', '\r', '\n',
        0,
    };
    EXPECT_EQ(expected, build_text_block(f, views(lines), 0, 3));

    f.large = true;
    f.number = 7;
    f.link = 0x01020304;
    std::vector<uint8_t> later = {1, 0x22, 24, 0, 0x2A, 32, 3, 0, 1, 0, 7, 0, 0, 0, 4, 3, 2, 1, 'x', 'y', 'z', '\r', '\n', 0};
    EXPECT_EQ(later, build_text_block(f, views(lines), 2, 1));
}

TEST(TextBlockTest, ReadsLinesBack) {
    auto block = [](uint16_t count, const std::string& body) {
        const uint8_t head[18] = {1, 0x22, 0, 0, 0x2A, 32, 1, 0, static_cast<uint8_t>(count), 0, 0, 0, 0, 0, 9, 0, 0, 0};
        std::vector<uint8_t> r(head, head + sizeof head);
        for (char ch : body) r.push_back(static_cast<uint8_t>(ch));
        r.push_back(0);
        r[2] = static_cast<uint8_t>(r.size());
        return r;
    };
    struct Case {
        uint16_t count;
        std::string body;
        std::vector<std::string> lines;
    } cases[] = {
        {3, "one\r\ntwo\r\n\r\n", {"one", "two", ""}},
        {2, "a\rb\r", {"a", "b"}},                                  // no line feeds
        {1, "long\r\nvalue\rend\r\n", {"long\r\nvalue\rend"}},     // the last line runs to the end
        {2, "x\r\ny\r\nz\r\n", {"x", "y\r\nz"}},
        {5, "only\r\ntwo\r\n", {"only", "two"}},                    // fewer lines than counted
        {2, "no end", {"no end"}},
        {0, "a\r\nb\r\n", {"a", "b"}},                              // no count: every line
        {1, "", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r = block(c.count, c.body);
        TextBlockView v;
        ASSERT_TRUE(parse_text_block(r.data(), r.size(), &v)) << c.body;
        EXPECT_EQ(c.count, v.line_count);
        EXPECT_EQ(9u, v.fields.link);
        std::vector<std::string> got(v.lines.begin(), v.lines.end());
        EXPECT_EQ(c.lines, got) << c.body;
    }

    // What is not a text block, or does not fit in what was read, is refused.
    std::vector<uint8_t> good = block(1, "a\r\n");
    TextBlockView v;
    std::vector<uint8_t> bad_mark = good;
    bad_mark[1] = '#';
    std::vector<uint8_t> bad_kind = good;
    bad_kind[0] = 2;
    std::vector<uint8_t> too_long = good;
    too_long[2] = 200;
    std::vector<uint8_t> too_short = good;
    too_short[2] = 5;
    for (auto* r : {&bad_mark, &bad_kind, &too_long, &too_short}) EXPECT_FALSE(parse_text_block(r->data(), r->size(), &v));
    EXPECT_FALSE(parse_text_block(good.data(), 10, &v));
}

TEST(TextBlockTest, BlockSizes) {
    auto sizes = [](const std::vector<std::string>& lines) {
        std::vector<std::string_view> v = views(lines);
        std::vector<size_t> out;
        for (size_t start = 0; start < v.size();) {
            size_t n = lines_in_block(v, start);
            out.push_back(n);
            start += n;
        }
        return out;
    };
    // Lines of 10 characters take 12 bytes: the 84th carries a block past 1,024 bytes
    // (19 + 84 * 12 = 1,027) and the 170th would pass 2,048 (19 + 170 * 12 = 2,059); the last
    // 168 lines fit in one block (19 + 168 * 12 = 2,035).
    std::vector<std::string> tens(500, std::string(10, 'x'));
    EXPECT_EQ((std::vector<size_t>{83, 83, 83, 83, 168}), sizes(tens));
    std::vector<std::string> few(169, std::string(10, 'x'));
    EXPECT_EQ((std::vector<size_t>{169}), sizes(few)) << "a text that fits in 2,048 bytes is one block";
    // A line longer than a block has a block of its own.
    EXPECT_EQ((std::vector<size_t>{1, 1, 1}), sizes({"a", std::string(3000, 'b'), "c"}));
    // A first line past 1,024 bytes stays with what fits after it.
    EXPECT_EQ((std::vector<size_t>{2, 1}), sizes({std::string(1100, 'a'), std::string(500, 'b'), std::string(500, 'c')}));
    // A line with a carriage return of its own ends its block.
    EXPECT_EQ((std::vector<size_t>{2, 2}), sizes({"a", "b\rc", "d", "e"}));
    EXPECT_EQ((std::vector<size_t>{}), sizes({}));
}

}  // namespace
}  // namespace kelp
