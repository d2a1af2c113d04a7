// The framing of the language server's messages: what a stream of bytes gives, frame by frame.
#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kelp::lsp {
namespace {

// The frames of an input: "M:body" for a message, "B" for a bad frame, up to the end.
std::string frames(const std::string& input) {
    std::istringstream in(input);
    FrameReader reader(in);
    std::string out;
    for (int k = 0; k < 20; ++k) {
        Frame f = reader.next();
        if (f.status == Frame::End) break;
        out += f.status == Frame::Message ? "M:" + f.body + " " : std::string("B ");
    }
    return out;
}

TEST(LspFraming, FramesOfAStream) {
    const struct {
        std::string input;
        const char* frames;
    } cases[] = {
        {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", "M:{} M:[1] "},
        // LF alone, other headers, any letter case, blank lines between messages.
        {"content-length:2\nContent-Type: x\n\n{}\r\n\r\nCONTENT-LENGTH: 1\r\n\r\n7", "M:{} M:7 "},
        {"Content-Length: 0\r\n\r\n", "M: "},
        // What cannot be read is one bad frame, and the next message is still found.
        {"Content-Length: x\r\n\r\nContent-Length: 2\r\n\r\n{}", "B M:{} "},
        {"Content-Type: y\r\n\r\n", "B "},
        {"no header here\r\n\r\nContent-Length: 1\r\n\r\n1", "B M:1 "},
        {"Content-Length: 1\r\nContent-Length: 2\r\n\r\nContent-Length: 2\r\n\r\n12", "B M:12 "},
        {"Content-Length: -1\r\n\r\n", "B "},
        {"Content-Length: 99999999999999999999999\r\n\r\n", "B "},
        {std::string(5000, 'a') + ":b\r\n\r\nContent-Length: 1\r\n\r\n1", "B M:1 "},
        // The end of the input inside a header or a body ends the frames.
        {"Content-Length: 5\r\n\r\nabc", ""},
        {"Content-Length: 5\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(frames(c.input), c.frames) << c.input.substr(0, 60);
}

TEST(LspFraming, ALengthAboveTheLimitIsReadAndDropped) {
    std::string big(kMaxBody + 1, 'x');
    std::string input = "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big + "Content-Length: 2\r\n\r\n{}";
    EXPECT_EQ(frames(input), "B M:{} ");
}

TEST(LspFraming, WritesLengthAndBody) {
    std::ostringstream out;
    EXPECT_TRUE(write_frame(out, "{\"a\":\"\xc3\xa9\"}"));
    EXPECT_EQ(out.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xc3\xa9\"}");
}

}  // namespace
}  // namespace kelp::lsp
