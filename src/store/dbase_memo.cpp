// Memo files: reading memos to their end mark, writing them into their old blocks or new ones.
#include "store/dbase_memo.h"

#include <cstring>
#include <vector>

#include "base/errors.h"

namespace kelp {

namespace {

constexpr uint32_t kReadChunk = 8192;

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The file's length as it is now: another program may have written memos since.
uint32_t length_now(OpenFile* f) {
    file_seek(f, 0, 2);
    return file_length(f);
}

bool read_next_free(OpenFile* f, uint32_t* next) {
    uint32_t got = 0;
    const uint8_t* p = file_seek(f, 0, 0) ? file_read_block(f, 4, &got) : nullptr;
    if (!p || got < 4) {
        raise_error(140, f->name.c_str());
        return false;
    }
    *next = get32(p);
    return true;
}

bool write_bytes(OpenFile* f, uint64_t at, const uint8_t* data, size_t n) {
    if (at > file_length(f)) length_now(f);
    if (at > file_length(f) || at > UINT32_MAX) {
        raise_error(142, f->name.c_str());
        return false;
    }
    if (!file_seek(f, static_cast<int64_t>(at), 0)) return false;
    while (n > 0) {
        uint32_t part = n > kTransferBytes ? kTransferBytes : static_cast<uint32_t>(n);
        if (!file_write_block(f, part, data)) return false;
        data += part;
        n -= part;
    }
    return true;
}

}  // namespace

bool memo_create(OpenFile* f) {
    uint8_t header[kMemoBlock] = {};
    header[0] = 1;
    return write_bytes(f, 0, header, sizeof header);
}

void memo_open(MemoFile* m, OpenFile* f, bool dbase4) {
    m->file = f;
    m->block_size = kMemoBlock;
    if (!dbase4) return;
    uint32_t got = 0;
    const uint8_t* p = file_seek(f, 0, 0) ? file_read_block(f, 22, &got) : nullptr;
    if (p && got >= 22) {
        uint32_t size = static_cast<uint32_t>(p[20] | (p[21] << 8));
        if (size >= 32 && size <= 32768) m->block_size = size;
    }
}

uint32_t memo_block_of(const uint8_t* field, uint16_t length) {
    uint64_t n = 0;
    bool digits = false;
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = field[i];
        if (c == ' ' || c == 0) {
            if (digits) break;
            continue;
        }
        if (c < '0' || c > '9') return 0;
        digits = true;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > UINT32_MAX / kMemoBlock) return 0;
    }
    return static_cast<uint32_t>(n);
}

bool memo_read(MemoFile* m, uint32_t block, std::string* out) {
    out->clear();
    OpenFile* f = m->file;
    if (!f || block == 0) return true;
    uint64_t at = static_cast<uint64_t>(block) * m->block_size;
    uint32_t length = file_length(f);
    if (at >= length) length = length_now(f);
    if (at >= length) return true;
    if (!file_seek(f, static_cast<int64_t>(at), 0)) return false;
    uint64_t left = length - at;
    bool first = true;
    bool sized = false;
    uint64_t wanted = 0;
    while (left > 0) {
        uint32_t n = left > kReadChunk ? kReadChunk : static_cast<uint32_t>(left);
        uint32_t got = 0;
        const uint8_t* p = file_read_block(f, n, &got);
        if (!p || got == 0) {
            raise_error(140, f->name.c_str());
            return false;
        }
        size_t from = 0;
        // A dBASE IV memo says its own length (counting its eight bytes of heading).
        if (first && got >= 8 && p[0] == 0xFF && p[1] == 0xFF && p[2] == 0x08 && p[3] == 0x00) {
            uint32_t total = get32(p + 4);
            sized = true;
            wanted = total >= 8 ? total - 8 : 0;
            if (wanted > left - 8) wanted = left - 8;
            from = 8;
        }
        first = false;
        if (sized) {
            size_t take = got - from;
            if (take > wanted - out->size()) take = static_cast<size_t>(wanted - out->size());
            out->append(reinterpret_cast<const char*>(p + from), take);
            if (out->size() >= wanted) return true;
        } else {
            // dBASE III: the text ends at the first end mark.
            if (const void* end = std::memchr(p, 0x1A, got)) {
                out->append(reinterpret_cast<const char*>(p), static_cast<size_t>(static_cast<const uint8_t*>(end) - p));
                return true;
            }
            out->append(reinterpret_cast<const char*>(p), got);
        }
        left -= got;
    }
    return true;
}

bool memo_write(MemoFile* m, uint32_t old_block, const std::string& bytes, uint32_t* block) {
    *block = 0;
    OpenFile* f = m->file;
    if (bytes.empty()) return true;
    if (!f) return false;
    uint32_t needed = memo_blocks_for(bytes.size());
    uint32_t next = 0;
    if (!read_next_free(f, &next)) return false;
    uint32_t length = length_now(f);
    uint32_t target = 0;
    if (old_block > 0 && old_block < next && static_cast<uint64_t>(old_block) * kMemoBlock < length) {
        std::string old;
        if (!memo_read(m, old_block, &old)) return false;
        // The old memo's own blocks: as far as its text and its end marks reach (one mark, or
        // two as this program writes them: a second is taken only when it is there).
        uint64_t end = static_cast<uint64_t>(old_block) * kMemoBlock + old.size() + 1;
        uint32_t marks = 1;
        uint32_t got = 0;
        if (end < length && file_seek(f, static_cast<int64_t>(end), 0)) {
            const uint8_t* p = file_read_block(f, 1, &got);
            if (p && got == 1 && *p == 0x1A) marks = 2;
        }
        uint32_t own = static_cast<uint32_t>((old.size() + marks + kMemoBlock - 1) / kMemoBlock);
        if (old_block + own > next) own = next - old_block;
        if (needed <= own) target = old_block;
    }
    bool fresh = target == 0;
    if (fresh) {
        // A new memo goes where the file ends (its last block filled up with zeros first): the
        // header's next free block is that block in every sound file, and one that points
        // before it (into other memos) or far past it (a damaged header) is not followed.
        uint32_t end = static_cast<uint32_t>((static_cast<uint64_t>(length) + kMemoBlock - 1) / kMemoBlock);
        target = end ? end : 1;
        uint64_t start = static_cast<uint64_t>(target) * kMemoBlock;
        if (length < start) {
            std::vector<uint8_t> zeros(static_cast<size_t>(start - length), 0);
            if (!write_bytes(f, length, zeros.data(), zeros.size())) return false;
        }
    }
    std::vector<uint8_t> data(static_cast<size_t>(needed) * kMemoBlock, 0);
    std::memcpy(data.data(), bytes.data(), bytes.size());
    data[bytes.size()] = 0x1A;
    data[bytes.size() + 1] = 0x1A;
    if (!write_bytes(f, static_cast<uint64_t>(target) * kMemoBlock, data.data(), data.size())) return false;
    if (fresh) {
        uint8_t header[4];
        uint32_t moved = target + needed;
        for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(moved >> (8 * i));
        if (!write_bytes(f, 0, header, 4)) return false;
    }
    *block = target;
    return true;
}

}  // namespace kelp
