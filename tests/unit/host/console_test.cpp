// Code page 437 at the edges, the console's two kinds of text and its input, and the report
// stream's count of repeats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/code_page_437.h"
#include "host/console.h"
#include "host/diagnostics.h"

namespace kelp::host {
namespace {

// Goes from the page's byte to its Unicode glyph and on to UTF-8, so the tests can compare plain
// strings.
std::string utf8_of(uint8_t byte) {
    std::string out;
    append_utf8(out, cp437_glyph(byte));
    return out;
}

// What a stream got, read back from the start.
std::string contents(std::FILE* f) {
    std::fflush(f);
    // A stream open for both writing and reading needs a flush or a change of position between the
    // two; this also moves the reading to the first byte.
    std::rewind(f);
    std::string out;
    // The variable is an int so that a byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

// Byte 0 is shown as a space, and a space belongs to 0x20, so 0 cannot make the round trip and the
// loop starts at 1. A line feed character gives byte 10, just as the glyph of byte 10 does.
TEST(CodePage437, GlyphsAsUtf8) {
    struct Case {
        uint8_t byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},           {0x00, " "},           {0x01, "\xE2\x98\xBA"},   // ☺
        {0x0A, "\xE2\x97\x99"},   // ◙
        {0x1B, "\xE2\x86\x90"},   // ←
        {0x7F, "\xE2\x8C\x82"},   // ⌂
        {0x82, "\xC3\xA9"},       // é
        {0x9E, "\xE2\x82\xA7"},   // ₧
        {0xC9, "\xE2\x95\x94"},   // ╔
        {0xE1, "\xC3\x9F"},       // ß
        {0xFE, "\xE2\x96\xA0"},   // ■
        {0xFF, "\xC2\xA0"},       // no-break space
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_of(c.byte), c.utf8) << int(c.byte);
    // Every byte but 0 comes back from its glyph; a character the page lacks gives -1.
    for (int b = 1; b < 256; ++b) EXPECT_EQ(cp437_byte_of(cp437_glyph(static_cast<uint8_t>(b))), b) << b;
    EXPECT_EQ(cp437_byte_of(0x4E2D), -1);
    EXPECT_EQ(cp437_byte_of('\n'), '\n');
}

// The return value is the number of bytes consumed, and 0 asks for more input. Malformed input
// gives U+FFFD and consumes just the bad part: for C3 followed by 'a' that is one byte, so the 'a'
// is still decoded next.
TEST(CodePage437, DecodingUtf8) {
    struct Case {
        std::string bytes;
        size_t used;
        char32_t c;
    } cases[] = {
        {"a", 1, 'a'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x95\x94", 3, 0x2554},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xE2\x95", 0, 0},              // not complete yet
        {"\xC3" "a", 1, 0xFFFD},         // a lead byte without its continuation
        {"\x80", 1, 0xFFFD},             // a continuation byte alone
        {"\xC0\x80", 2, 0xFFFD},         // an overlong form
        {"\xED\xA0\x80", 3, 0xFFFD},     // a surrogate
    };
    for (const Case& c : cases) {
        char32_t got = 0;
        size_t used = decode_utf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &got);
        EXPECT_EQ(used, c.used) << c.bytes;
        // With nothing consumed there is no character to compare.
        if (c.used) {
            EXPECT_EQ(got, c.c) << c.bytes;
        }
    }
}

// Points the console at a temporary file for output and at the reading end of a pipe for input.
// The streams and the UTF-8 settings belong to the console and not to the test, so TearDown puts
// them back before it closes the files.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(pipe(fds), 0);
        set_console_streams(out, fds[0]);
    }
    void TearDown() override {
        set_console_streams(nullptr, -1);
        set_console_utf8(false, false);
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
        std::fclose(out);
    }
    // Writes to the pipe before anyone reads, so the text has to fit in the pipe's buffer. With
    // end set, the writing end is closed, which is how the reader learns that the input is over;
    // -1 then keeps TearDown from closing it twice.
    void input(const std::string& bytes, bool end) {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (end) {
            close(fds[1]);
            fds[1] = -1;
        }
    }
    // Reads until console_read gives 0 or less, so the input must have been ended first; on an
    // open, empty pipe it would wait.
    std::string read_all() {
        std::string got;
        char buf[64];
        for (long n; (n = console_read(buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
        return got;
    }
    std::FILE* out = nullptr;
    int fds[2] = {-1, -1};
};

TEST_F(ConsoleTest, BytesPassAsTheyAreUnlessUtf8IsAsked) {
    const std::string text = "caf\x82\t\x1B[31m\r\n";
    console_write(text.data(), text.size(), ConsoleText::Screen);
    EXPECT_EQ(contents(out), text);
}

// Tab, escape, carriage return and line feed become ○, ←, ♪ and ◙. The one real line break in the
// output comes from console_line_end.
TEST_F(ConsoleTest, Utf8ScreenTextShowsEveryControlByteAsItsGlyph) {
    set_console_utf8(true, false);
    const std::string text = "caf\x82\t\x1B[\r\n";
    console_write(text.data(), text.size(), ConsoleText::Screen);
    console_line_end();
    EXPECT_EQ(contents(out), "caf\xC3\xA9\xE2\x97\x8B\xE2\x86\x90[\xE2\x99\xAA\xE2\x97\x99\n");
}

// Tab, bell, backspace, carriage return and line feed pass unchanged, while the escape byte still
// becomes ←.
TEST_F(ConsoleTest, Utf8DeviceTextKeepsTheConsoleControls) {
    set_console_utf8(true, false);
    const std::string text = "caf\x82\t\a\b\x1B[\r\n";
    console_write(text.data(), text.size(), ConsoleText::Device);
    EXPECT_EQ(contents(out), "caf\xC3\xA9\t\a\b\xE2\x86\x90[\r\n");
}

TEST_F(ConsoleTest, InputIsReadAsItArrives) {
    input("one\n", false);
    char buf[64];
    EXPECT_EQ(console_read(buf, sizeof buf), 4);   // what is there, without waiting for more
    input("two", true);
    EXPECT_EQ(read_all(), "two");
}

TEST_F(ConsoleTest, Utf8InputBecomesCodePage437) {
    set_console_utf8(false, true);
    // é, a character the page lacks, a byte that starts no character, and a character the
    // input ends inside of.
    input("caf\xC3\xA9 \xE4\xB8\xAD \xFF \xE2\x95", true);
    // The last two bytes begin a three-byte character. They can be judged broken only when the
    // input ends, and then give a single '?' for both.
    EXPECT_EQ(read_all(), "caf\x82 ? ? ?");
}

// Five equal reports show three and hold back two; the count line is written when a different
// report arrives. Returning to "same" starts a new run, so three more are shown and the fourth is
// counted.
TEST(Reports, ARepeatedReportIsShownThreeTimesThenCounted) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    set_report_stream(f);
    for (int i = 0; i < 5; ++i) report("same");
    report("other\nin two lines");
    report("other\nin two lines");
    for (int i = 0; i < 4; ++i) report("same");
    // Writes the count still held back for the last run, which no later report would bring out.
    end_reports();
    EXPECT_EQ(contents(f),
              "same\nsame\nsame\n... 2 more times\n"
              "other\nin two lines\nother\nin two lines\n"
              "same\nsame\nsame\n... 1 more time\n");
    set_report_stream(nullptr);
    std::fclose(f);
    EXPECT_EQ(counted(17362), "17,362");
    EXPECT_EQ(counted(999), "999");
    EXPECT_EQ(counted(1000), "1,000");
    EXPECT_EQ(counted(1234567), "1,234,567");
}

}  // namespace
}  // namespace kelp::host
