/*
 * Writes and reads the console's bytes, converting between code page 437 and UTF-8 where the flags
 * of set_console_utf8 ask for it. Output goes through one stdio stream; input is read straight
 * from a descriptor after that stream is flushed. In UTF-8 mode the input collects in a pending
 * buffer, from which whole characters are decoded into single bytes, and an unfinished sequence
 * waits there for more.
 */
#include "host/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/code_page_437.h"

namespace kelp::host {

namespace {

bool g_utf8_out = false;
bool g_utf8_in = false;
std::FILE* g_out = nullptr;   // none: standard output
int g_in = 0;
std::string g_in_pending;     // input bytes read but not yet converted (a part of a character)

std::FILE* out_stream() { return g_out ? g_out : stdout; }

// Whether a DOS console acts on the byte instead of showing it.
bool device_control(uint8_t b) { return b == 13 || b == 10 || b == 9 || b == 8 || b == 7; }

ssize_t read_input(char* buf, size_t n) {
    for (;;) {
        ssize_t r = read(g_in, buf, n);
        // A signal that interrupts the wait is no input error, so the read starts again.
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

}  // namespace

void set_console_utf8(bool output, bool input) {
    g_utf8_out = output;
    g_utf8_in = input;
}

bool console_output_utf8() { return g_utf8_out; }

void console_write(const char* bytes, size_t n, ConsoleText kind) {
    if (n == 0) return;
    std::FILE* out = out_stream();
    if (!g_utf8_out) {
        std::fwrite(bytes, 1, n, out);
        return;
    }
    std::string text;
    text.reserve(n + n / 2);
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b >= 32 && b < 127) text += static_cast<char>(b);
        else if (kind == ConsoleText::Device && device_control(b)) text += static_cast<char>(b);
        else append_utf8(text, cp437_glyph(b));
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

void console_line_end() { std::fputc('\n', out_stream()); }

void console_flush() { std::fflush(out_stream()); }

long console_read(char* out, size_t n) {
    if (n == 0) return 0;
    console_flush();
    if (!g_utf8_in) return static_cast<long>(read_input(out, n));
    for (;;) {
        size_t k = 0, used = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(g_in_pending.data());
        while (k < n && used < g_in_pending.size()) {
            char32_t c = 0;
            size_t m = decode_utf8(p + used, g_in_pending.size() - used, &c);
            // The rest is the start of a character; it stays pending until more bytes arrive.
            if (m == 0) break;
            int b = c == 0xFFFD ? -1 : cp437_byte_of(c);
            out[k++] = static_cast<char>(b < 0 ? '?' : b);
            used += m;
        }
        g_in_pending.erase(0, used);
        // Returns what is there instead of filling the buffer, because another read could block
        // while a finished line is waiting.
        if (k > 0) return static_cast<long>(k);
        char buf[4096];
        ssize_t r = read_input(buf, sizeof buf);
        if (r < 0) return -1;
        if (r == 0) {
            // The input ended inside a character.
            if (g_in_pending.empty()) return 0;
            // Dropping the partial character lets the next call report the end if no more input
            // comes.
            g_in_pending.clear();
            out[0] = '?';
            return 1;
        }
        g_in_pending.append(buf, static_cast<size_t>(r));
    }
}

void set_console_streams(std::FILE* out, int in_fd) {
    g_out = out;
    g_in = in_fd < 0 ? 0 : in_fd;
    // Bytes left from the old input must not be mixed into the new one.
    g_in_pending.clear();
}

}  // namespace kelp::host
