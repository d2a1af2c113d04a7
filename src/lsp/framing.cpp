/*
 * Reads and writes messages framed by header lines, a blank line and a body of Content-Length
 * bytes. FrameReader::next collects the header through read_line and then takes the body from the
 * same stream, so each call depends on where the one before it stopped. A faulty header or an
 * oversized body comes back as a Bad frame with a problem text, while the end of the input gives
 * the frame as it was constructed. write_frame produces the same framing for output.
 */
#include "lsp/framing.h"

#include <cctype>
#include <charconv>

namespace kelp::lsp {

namespace {

bool token_char(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Header names match in either case. The casts matter because tolower is undefined for negative
// char values.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

// Returns false at the end of the input, even after bytes of an unfinished line. An overlong line
// is consumed up to its newline, but just its first kMaxHeaderLine bytes are kept.
bool FrameReader::read_line(std::string* line, bool* too_long) {
    line->clear();
    *too_long = false;
    for (;;) {
        int c = in_.get();
        if (c == std::char_traits<char>::eof()) return false;
        if (c == '\n') break;
        if (line->size() < kMaxHeaderLine) line->push_back(static_cast<char>(c));
        else *too_long = true;
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

Frame FrameReader::next() {
    Frame f;
    std::string line;
    bool too_long = false;
    // Empty lines between messages are passed over.
    do {
        if (!read_line(&line, &too_long)) return f;
    } while (line.empty() && !too_long);

    std::string problem;
    bool have_length = false;
    unsigned long long length = 0;
    // After a problem the loop still reads on to the blank line, and the first problem found is
    // the one reported.
    for (;;) {
        if (too_long) {
            if (problem.empty()) problem = "a header line is longer than " + std::to_string(kMaxHeaderLine) + " bytes";
        } else {
            std::string_view text(line);
            size_t colon = text.find(':');
            std::string_view name = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
            bool is_header = !name.empty();
            for (char c : name) is_header = is_header && token_char(static_cast<unsigned char>(c));
            if (!is_header) {
                if (problem.empty()) problem = "a header line without a name and a colon";
            } else if (same_letters(name, "Content-Length")) {
                std::string_view value = trim(text.substr(colon + 1));
                unsigned long long n = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                // The whole value has to be a number that fits: "12x", "-1" and an overflowing
                // value are refused.
                if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
                    if (problem.empty()) problem = "Content-Length is not a number";
                } else if (have_length && n != length) {
                    if (problem.empty()) problem = "two Content-Length headers that differ";
                } else {
                    // A repeated header with the same length is accepted.
                    have_length = true;
                    length = n;
                }
            }
        }
        if (!read_line(&line, &too_long)) return f;   // the input ended inside the header
        if (line.empty() && !too_long) break;
    }
    if (problem.empty() && !have_length) problem = "a header without Content-Length";
    if (!problem.empty()) {
        f.status = Frame::Bad;
        f.problem = problem;
        return f;
    }
    if (length > kMaxBody) {
        // The body is read and dropped, so that the next message is found where it begins.
        for (unsigned long long k = 0; k < length; ++k)
            if (in_.get() == std::char_traits<char>::eof()) return f;
        f.status = Frame::Bad;
        f.problem = "a message of " + std::to_string(length) + " bytes is longer than the limit of " +
                    std::to_string(kMaxBody);
        return f;
    }
    // The limit has been checked by now, so a huge length does not lead to a huge allocation.
    f.body.resize(static_cast<size_t>(length));
    in_.read(f.body.data(), static_cast<std::streamsize>(length));
    if (static_cast<unsigned long long>(in_.gcount()) != length) {
        f.body.clear();
        return f;   // the input ended inside the body
    }
    f.status = Frame::Message;
    return f;
}

bool write_frame(std::ostream& out, std::string_view body) {
    out << "Content-Length: " << body.size() << "\r\n\r\n";
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    // Without the flush the client could be waiting for an answer that is still in the buffer.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace kelp::lsp
