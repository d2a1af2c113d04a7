// The screen of a batch run: text in the order written, line ends where lines end and where a
// line reaches the width.
#include "ui/teletype.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/console.h"

namespace kelp {
namespace {

TEST(Teletype, LinesEndWhereTheProgramEndsThemAndAtTheWidth) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    host::set_console_streams(out, -1);
    Teletype tty(10);
    tty.write("abc");
    tty.write("defghijklmno");   // 10 columns, then the rest on the next line
    tty.line_end();
    tty.write("0123456789");     // exactly the width: one line end, not two
    tty.line_end();
    tty.line_end();
    tty.write("x");
    host::console_flush();
    std::rewind(out);
    std::string got;
    for (int c; (c = std::fgetc(out)) != EOF;) got += static_cast<char>(c);
    EXPECT_EQ(got, "abcdefghij\nklmno\n0123456789\n\nx");
    host::set_console_streams(nullptr, -1);
    std::fclose(out);
}

}  // namespace
}  // namespace kelp
