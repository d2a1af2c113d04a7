#include "store/os_stream.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/console.h"
#include "store/os_file.h"

namespace kelp {

// What was read from a source and not yet taken.
struct ReadAhead {
    StreamKind kind = StreamKind::Pipe;
    uint64_t dev = 0, ino = 0;
    std::string bytes;
    size_t start = 0;          // the first byte not yet taken
    bool skip_lf = false;      // a line ended in CR: a LF that comes next belongs to that end

    size_t held() const { return bytes.size() - start; }
    void take(size_t n) {
        start += n;
        if (start == bytes.size()) {
            bytes.clear();
            start = 0;
        }
    }
};

namespace {

constexpr size_t kReadChunk = 4096;

std::vector<std::unique_ptr<ReadAhead>>& sources() {
    static std::vector<std::unique_ptr<ReadAhead>> all;
    return all;
}

ReadAhead* ahead_for(StreamKind kind, uint64_t dev, uint64_t ino) {
    for (auto& a : sources())
        if (a->kind == kind && (kind != StreamKind::Pipe || (a->dev == dev && a->ino == ino))) return a.get();
    sources().push_back(std::make_unique<ReadAhead>());
    ReadAhead* a = sources().back().get();
    a->kind = kind;
    a->dev = dev;
    a->ino = ino;
    return a;
}

// Reads what the source holds (at least one byte unless it ended) and keeps it: the count read,
// 0 at the end, -1 on a system error.
long fill(OpenFile* f, ReadAhead* a) {
    char buf[kReadChunk];
    long r;
    switch (f->stream->kind) {
    case StreamKind::Null: return 0;
    case StreamKind::Console: r = host::console_read(buf, sizeof buf); break;
    default:
        do {
            r = static_cast<long>(read(f->fd, buf, sizeof buf));
        } while (r < 0 && errno == EINTR);
    }
    if (r <= 0) return r;
    size_t from = 0;
    if (a->skip_lf) {
        a->skip_lf = false;
        if (buf[0] == 10) from = 1;
    }
    a->bytes.append(buf + from, static_cast<size_t>(r) - from);
    return r;
}

bool is_line_end(char c) { return c == 10 || c == 13 || c == 26; }

}  // namespace

Stream* stream_new(StreamKind kind, uint64_t dev, uint64_t ino) {
    Stream* s = new Stream;
    s->kind = kind;
    s->ahead = ahead_for(kind, dev, ino);
    return s;
}

void stream_free(Stream* s) { delete s; }

long stream_read(OpenFile* f, uint8_t* dest, size_t n) {
    ReadAhead* a = f->stream->ahead;
    size_t got = 0;
    while (got < n) {
        if (a->held() == 0) {
            long r = fill(f, a);
            if (r < 0) return got > 0 ? static_cast<long>(got) : -1;
            if (r == 0) break;
            continue;
        }
        size_t take = std::min(n - got, a->held());
        std::memcpy(dest + got, a->bytes.data() + a->start, take);
        a->take(take);
        got += take;
    }
    f->position += static_cast<uint32_t>(got);
    f->length = f->position;
    return static_cast<long>(got);
}

bool stream_read_line(OpenFile* f, std::string* line, size_t limit, size_t* cut_length, bool* failed) {
    ReadAhead* a = f->stream->ahead;
    line->clear();
    *cut_length = 0;
    *failed = false;
    size_t length = 0;    // the whole line's length, past the cut
    for (;;) {
        const char* p = a->bytes.data() + a->start;
        size_t held = a->held();
        size_t i = 0;
        while (i < held && !is_line_end(p[i])) ++i;
        if (i < held) {
            size_t keep = std::min(i, limit - std::min(limit, line->size()));
            line->append(p, keep);
            length += i;
            char end = p[i];
            a->take(i + 1);
            if (end == 13) {
                if (a->held() > 0 && a->bytes[a->start] == 10) a->take(1);
                else if (a->held() == 0) a->skip_lf = true;
            }
            f->position += static_cast<uint32_t>(length + 1);
            f->length = f->position;
            if (length > limit) *cut_length = length;
            // The end-of-file mark at the start of a line gives no line.
            return !(end == 26 && length == 0);
        }
        // No line end yet: what is held so far goes into the line (up to the limit).
        size_t keep = std::min(held, limit - std::min(limit, line->size()));
        line->append(p, keep);
        length += held;
        a->take(held);
        long r = fill(f, a);
        if (r < 0) *failed = true;
        if (r <= 0) {
            f->position += static_cast<uint32_t>(length);
            f->length = f->position;
            if (length > limit) *cut_length = length;
            return length > 0;
        }
    }
}

bool stream_write(OpenFile* f, const void* data, size_t n) {
    switch (f->stream->kind) {
    case StreamKind::Null: break;
    case StreamKind::Console: host::console_write(static_cast<const char*>(data), n, host::ConsoleText::Device); break;
    default: {
        // What the console holds goes first: both may end on the same terminal or pipe.
        host::console_flush();
        const char* p = static_cast<const char*>(data);
        size_t left = n;
        while (left > 0) {
            ssize_t w = write(f->fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            left -= static_cast<size_t>(w);
        }
    }
    }
    f->position += static_cast<uint32_t>(n);
    f->length = f->position;
    return true;
}

bool device_available(DosDevice device) { return device == DosDevice::Console || device == DosDevice::Null; }

}  // namespace kelp
