// The framing of the language server's messages on a byte stream: header lines ("Name: value",
// ended by CR LF or LF) up to an empty line, then a body of exactly Content-Length bytes.
//
// A header block that cannot be read (no Content-Length, a value that is no number, a line that
// is no header, two lengths that differ) is told as one bad frame, and reading goes on with the
// next block; so is a length above the limit, whose body is read and dropped. The end of the
// input ends the frames, also in the middle of one.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace kelp::lsp {

constexpr size_t kMaxBody = 64u << 20;         // 64 MiB
constexpr size_t kMaxHeaderLine = 4096;

struct Frame {
    enum Status { Message, Bad, End } status = End;
    std::string body;      // Message: the body
    std::string problem;   // Bad: what was wrong
};

class FrameReader {
public:
    explicit FrameReader(std::istream& in) : in_(in) {}
    Frame next();

private:
    // One header line without its line end; false at the end of the input. `too_long` is set
    // when the line was longer than kMaxHeaderLine (the rest of it is dropped).
    bool read_line(std::string* line, bool* too_long);
    std::istream& in_;
};

// Writes one message; false when the stream failed.
bool write_frame(std::ostream& out, std::string_view body);

}  // namespace kelp::lsp
