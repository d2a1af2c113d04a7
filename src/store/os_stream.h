// Files that are read and written in order only: the DOS devices CON (standard input and output,
// through host/console.h) and NUL (reads nothing, swallows writes), and files that are not
// regular files (pipes, terminals, "/dev/stdout"). The low-level file layer opens them for the
// program's files (file_open_sequential) and hands their transfers to this file; they have no
// length and no positions to go back to, so a seek anywhere but where they are, and every lock,
// fails.
//
// Bytes read ahead from a stream (the line reader reads what is there and looks for the line
// end) belong to the stream, not to the handle: every handle of the same pipe or terminal, and
// CON however often it is opened, shares them, so closing and opening it again in another mode
// loses nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/dos_name.h"

namespace kelp {

struct OpenFile;

enum class StreamKind : uint8_t {
    Pipe,      // a file that is not a regular file, with a handle of its own
    Console,   // CON
    Null,      // NUL
};

struct ReadAhead;
struct Stream {
    StreamKind kind = StreamKind::Pipe;
    ReadAhead* ahead = nullptr;   // shared by every handle of the source
};

// The stream state of a newly opened handle of kind `kind` (for a pipe, the source's identity).
Stream* stream_new(StreamKind kind, uint64_t dev, uint64_t ino);
void stream_free(Stream* s);

// Reads n bytes in order into dest: the count, which is less than n only at the end of the
// input; -1 on a system error (errno tells).
long stream_read(OpenFile* f, uint8_t* dest, size_t n);
// The next line without its line end (LF, CR, CR LF, or the end-of-file mark 26); false at the
// end of the input or on a system error (*failed set then). A line longer than `limit` is cut
// there, the rest of it skipped, and *cut_length tells how long it was (0 otherwise).
bool stream_read_line(OpenFile* f, std::string* line, size_t limit, size_t* cut_length, bool* failed);
// Writes n bytes; false on a system error (errno tells).
bool stream_write(OpenFile* f, const void* data, size_t n);

// Whether a DOS device can be opened in this build (CON and NUL; the printer and serial
// devices not yet).
bool device_available(DosDevice device);

}  // namespace kelp
