// The tagged allocators, block handles, temporary buffers and the memory check.
#include "base/memory.h"
#include "base/memory_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "host/system.h"

namespace kelp {

namespace {

struct BlockHeader {
    char marker;          // 'k' far, 'n' near, 'f' released
    uint8_t reserved;
    uint16_t size16;      // size as the 16-bit field reports it
    uint32_t size;
    const char* tag;
    BlockHeader* prev;    // block list, newest first
    BlockHeader* next;
    uint32_t handle;
    uint32_t pad;
};
static_assert(sizeof(BlockHeader) % 8 == 0, "block data stays 8-byte aligned");

BlockHeader* g_list = nullptr;
MemoryStats g_stats;
FlushRequestFn g_flush_request = nullptr;

// Released blocks are held back for a while before they are used again, so that a second
// release of the same block reads a valid header and reports itself. A ring of the newest
// released blocks; the oldest leaves it when it is full.
constexpr size_t kQuarantine = 512;
// Each held block with its size, so that passing it on to its bin does not read its header
// again (by then it has long left the processor's caches).
struct HeldBlock {
    BlockHeader* block;
    uint32_t size;
};
HeldBlock g_quarantine[kQuarantine];
size_t g_quarantine_next = 0;    // the slot the next released block takes
size_t g_quarantine_count = 0;

// Blocks out of the quarantine wait in bins by their size for the next request of that size,
// which takes one instead of asking the heap (the interpreter makes and drops blocks of a few
// sizes all the time: frames, their elements, strings). A block is used as it is given: its
// header is written again and its data cleared as for a new block. Under the sanitizers every
// block goes back to the heap, so that they see each use after release.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELP_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KELP_ADDRESS_SANITIZER)
constexpr bool kBins = false;
#else
constexpr bool kBins = true;
#endif
constexpr size_t kBinnedSize = 256;
constexpr size_t kBinDepth = 256;
struct Bin {
    BlockHeader* blocks[kBinDepth];
    size_t count = 0;
};
Bin g_bins[kBinnedSize + 1];

// A block leaves the quarantine: into its bin, or back to the heap.
void retire(const HeldBlock& held) {
    BlockHeader* h = held.block;
    if (kBins && held.size <= kBinnedSize) {
        Bin& b = g_bins[held.size];
        if (b.count < kBinDepth) {
            b.blocks[b.count++] = h;
            return;
        }
    }
    std::free(h);
}

void* raw_block(size_t size) {
    if (kBins && size <= kBinnedSize) {
        Bin& b = g_bins[size];
        if (b.count > 0) return b.blocks[--b.count];
    }
    return std::malloc(sizeof(BlockHeader) + size + 1);
}

struct HandleEntry {
    void* data = nullptr;
    uint16_t gen = 1;
};
constexpr uint32_t kHandleIndexBits = 22;
constexpr uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;
constexpr uint32_t kHandleGenMask = (1u << (32 - kHandleIndexBits)) - 1;
std::vector<HandleEntry> g_handles(1);   // index 0 is never issued
// The released handle positions, oldest first, so reuse is spread out: a ring that doubles
// when full (every frame of a method call passes through it, so it is kept to a few steps).
struct HandleQueue {
    std::vector<uint32_t> ring;   // a power of two long, or empty
    size_t head = 0;
    size_t count = 0;

    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    uint32_t front() const { return ring[head]; }
    void pop_front() {
        head = (head + 1) & (ring.size() - 1);
        --count;
    }
    void push_back(uint32_t index) {
        if (count == ring.size()) grow();
        ring[(head + count) & (ring.size() - 1)] = index;
        ++count;
    }
    void grow() {
        std::vector<uint32_t> larger(ring.empty() ? 1024 : ring.size() * 2);
        for (size_t i = 0; i < count; ++i) larger[i] = ring[(head + i) & (ring.size() - 1)];
        ring.swap(larger);
        head = 0;
    }
    void clear() {
        ring.clear();
        head = count = 0;
    }
};
HandleQueue g_free_handles;

BlockHeader* header_of(const void* data) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) -
                                          sizeof(BlockHeader));
}
char* data_of(BlockHeader* h) { return reinterpret_cast<char*>(h + 1); }

void stack_watch() {
    volatile char here = 0;
    uintptr_t addr = reinterpret_cast<uintptr_t>(&here);
    if (g_stats.stack_base == 0) return;
    if (addr < g_stats.stack_low) {
        g_stats.stack_low = addr - 1024;
        g_stats.most_stack_kb = static_cast<uint16_t>((g_stats.stack_base - g_stats.stack_low) >> 10);
    }
}

// Makes `raw` (room for a header, size bytes and the trailing marker) a live block: header,
// the head of the block list, zeroed data, trailing marker, statistics.
inline char* start_block(void* raw, size_t size, const char* tag, char marker) {
    BlockHeader* h = static_cast<BlockHeader*>(raw);
    h->marker = marker;
    h->reserved = 0;
    h->size16 = static_cast<uint16_t>(size);
    h->size = static_cast<uint32_t>(size);
    h->tag = tag ? tag : "";
    h->handle = 0;
    h->pad = 0;
    h->prev = nullptr;
    h->next = g_list;
    if (g_list) g_list->prev = h;
    g_list = h;
    char* data = data_of(h);
    std::memset(data, 0, size);
    data[size] = marker;
    uint32_t cost = static_cast<uint32_t>(size) + kBlockOverhead;
    if (marker == 'k') {
        ++g_stats.far_count;
        g_stats.far_bytes += cost;
        if (g_stats.far_bytes > g_stats.most_far_bytes) g_stats.most_far_bytes = g_stats.far_bytes;
    } else {
        ++g_stats.near_count;
        g_stats.near_bytes += cost;
        if (g_stats.near_bytes > g_stats.most_near_bytes) g_stats.most_near_bytes = g_stats.near_bytes;
    }
    return data;
}

[[gnu::cold]] void out_of_memory(char marker) {
    clear_run_flag(RF_RUNNING);
    raise_error(marker == 'k' ? 10320 : 10329);
}

void* allocate(size_t size, const char* tag, char marker) {
    if (marker == 'k') stack_watch();
    void* raw = raw_block(size);
    if (!raw) {
        out_of_memory(marker);
        return nullptr;
    }
    return start_block(raw, size, tag, marker);
}

// The generation a released handle position moves to: (gen % kHandleGenMask) + 1, without the
// division for the generations below the mask.
uint16_t next_generation(uint16_t gen) {
    return static_cast<uint16_t>(gen < kHandleGenMask ? gen + 1 : (gen % kHandleGenMask) + 1);
}

// A released handle's position: the next generation, and the end of the queue of positions.
void give_back_handle_index(uint32_t index) {
    HandleEntry& e = g_handles[index];
    e.data = nullptr;
    e.gen = next_generation(e.gen);
    g_free_handles.push_back(index);
}

void release_handle(BlockHeader* h) {
    if (!h->handle) return;
    give_back_handle_index(h->handle & kHandleIndexMask);
    h->handle = 0;
}

// The checks and the bookkeeping of a release: the markers (a block released twice or overrun
// reports itself and stays as it is: false), the marker 'f', the statistics, the block list and
// the handle. The block is then no longer live; what becomes of its memory is the caller's.
inline bool end_block(const char* caller, void* data, char marker) {
    BlockHeader* h = header_of(data);
    const char* tag = h->tag ? h->tag : "";
    if (h->marker != marker) {
        raise_error(marker == 'k' ? 20326 : 20330, tag, "at", caller ? caller : "");
        return false;
    }
    if (static_cast<char*>(data)[h->size] != marker) {
        raise_error(marker == 'k' ? 20328 : 20331, tag, "at", caller ? caller : "");
        return false;
    }
    h->marker = 'f';
    if (marker == 'n') static_cast<char*>(data)[h->size] = 'f';
    uint32_t cost = h->size + kBlockOverhead;
    if (marker == 'k') {
        --g_stats.far_count;
        g_stats.far_bytes -= cost;
    } else {
        --g_stats.near_count;
        g_stats.near_bytes -= cost;
    }
    if (h->prev) h->prev->next = h->next;
    else g_list = h->next;
    if (h->next) h->next->prev = h->prev;
    h->prev = h->next = nullptr;
    release_handle(h);
    return true;
}

// A released block enters the quarantine; the oldest held block leaves it.
void hold(BlockHeader* h) {
    if (g_quarantine_count == kQuarantine) retire(g_quarantine[g_quarantine_next]);
    else ++g_quarantine_count;
    g_quarantine[g_quarantine_next] = HeldBlock{h, h->size};
    g_quarantine_next = (g_quarantine_next + 1) % kQuarantine;
}

void release(const char* caller, void* data, char marker) {
    if (!data) return;
    if (end_block(caller, data, marker)) hold(header_of(data));
}

// The blocks of dropped stack frames, newest last, for the next frames to take back (see
// far_alloc_reusing in memory.h). Not used under the sanitizers, as the bins are not.
constexpr size_t kReuseDepth = 32;
HeldBlock g_reuse[kReuseDepth];
size_t g_reuse_count = 0;

// Every block waiting in the quarantine or the bins goes back to the heap.
void release_held_blocks() {
    for (size_t i = 0; i < g_quarantine_count; ++i) std::free(g_quarantine[i].block);
    g_quarantine_count = g_quarantine_next = 0;
    for (size_t i = 0; i < g_reuse_count; ++i) std::free(g_reuse[i].block);
    g_reuse_count = 0;
    for (Bin& b : g_bins) {
        for (size_t i = 0; i < b.count; ++i) std::free(b.blocks[i]);
        b.count = 0;
    }
}

}  // namespace

void* far_alloc(size_t size, const char* tag) { return allocate(size, tag, 'k'); }
void* near_alloc(size_t size, const char* tag) { return allocate(size, tag, 'n'); }
void far_free(const char* caller, void* data) { release(caller, data, 'k'); }
void near_free(const char* caller, void* data) { release(caller, data, 'n'); }

void* far_alloc_reusing(size_t size, const char* tag) {
    // The block dropped last is the one asked for first (a frame takes its image, then its
    // elements; it gave back its elements, then its image).
    for (size_t i = g_reuse_count; i > 0 && i + 2 > g_reuse_count; --i) {
        if (g_reuse[i - 1].size != size) continue;
        BlockHeader* h = g_reuse[i - 1].block;
        g_reuse[i - 1] = g_reuse[--g_reuse_count];
        stack_watch();
        return start_block(h, size, tag, 'k');
    }
    return allocate(size, tag, 'k');
}

void far_free_for_reuse(const char* caller, void* data) {
    if (!data || !end_block(caller, data, 'k')) return;
    BlockHeader* h = header_of(data);
    if (kBins && g_reuse_count < kReuseDepth) g_reuse[g_reuse_count++] = HeldBlock{h, h->size};
    else hold(h);
}

char* far_strdup(const char* tag, const char* text) {
    if (!text || !*text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(far_alloc(n, tag));
    if (p) std::memcpy(p, text, n);
    return p;
}

char* near_strdup(const char* tag, const char* text) {
    if (!text || !*text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(near_alloc(n, tag));
    if (p) std::memcpy(p, text, n);
    return p;
}

size_t block_size(const void* data) { return data ? header_of(data)->size : 0; }
const char* block_tag(const void* data) { return data ? header_of(data)->tag : nullptr; }
bool block_is_far(const void* data) { return data && header_of(data)->marker == 'k'; }
bool block_is_live(const void* data) {
    if (!data) return false;
    char m = header_of(data)->marker;
    return m == 'k' || m == 'n';
}

namespace {
// The handle position the next new handle takes (see block_handle).
uint32_t take_handle_index() {
    uint32_t index;
    if (!g_free_handles.empty() && (g_free_handles.size() > 4096 || g_handles.size() >= kHandleIndexMask)) {
        index = g_free_handles.front();
        g_free_handles.pop_front();
        // The entry the next handle takes was released thousands of handles ago: fetch it now.
        if (!g_free_handles.empty()) __builtin_prefetch(&g_handles[g_free_handles.front()], 1);
    } else {
        index = static_cast<uint32_t>(g_handles.size());
        g_handles.emplace_back();
    }
    return index;
}

}  // namespace

uint32_t block_handle(void* data) {
    if (!data) return 0;
    BlockHeader* h = header_of(data);
    if (h->handle) return h->handle;
    uint32_t index = take_handle_index();
    HandleEntry& e = g_handles[index];
    e.data = data;
    h->handle = index | (static_cast<uint32_t>(e.gen) << kHandleIndexBits);
    return h->handle;
}

bool far_pass_frame_blocks(size_t first, size_t second) {
    // far_alloc_reusing takes the newest stashed block of the size asked for among the two
    // newest; only the order the frame itself left them in ([... second, first]) comes back
    // unchanged. (Under the sanitizers the stash is not used: the blocks would come from the
    // heap and go to the quarantine, which only their addresses show.)
    if (kBins && (g_reuse_count < 2 || g_reuse[g_reuse_count - 1].size != first ||
                  g_reuse[g_reuse_count - 2].size != second))
        return false;
    stack_watch();
    uint32_t peak = g_stats.far_bytes + static_cast<uint32_t>(first + second) + 2 * kBlockOverhead;
    if (peak > g_stats.most_far_bytes) g_stats.most_far_bytes = peak;
    // A handle taken and given back at once. With more than 4096 released positions waiting
    // (the usual state once as many frames came and went), the oldest one is taken and goes to
    // the end of the queue: the queue turns by one and the position moves to its next
    // generation.
    if (g_free_handles.size() > 4096 && g_free_handles.size() < g_free_handles.ring.size()) {
        HandleQueue& q = g_free_handles;
        uint32_t index = q.ring[q.head];
        q.ring[(q.head + q.count) & (q.ring.size() - 1)] = index;
        q.head = (q.head + 1) & (q.ring.size() - 1);
        g_handles[index].gen = next_generation(g_handles[index].gen);
        return true;
    }
    give_back_handle_index(take_handle_index());
    return true;
}

uint32_t handle_position(uint32_t handle) {
    if (handle == 0 || handle == kHandleInvalid) return 0;
    uint32_t index = handle & kHandleIndexMask;
    return index < g_handles.size() ? index : 0;
}

uint32_t handle_positions() { return static_cast<uint32_t>(g_handles.size()); }

void* handle_block(uint32_t handle) {
    if (handle == 0 || handle == kHandleInvalid) return nullptr;
    uint32_t index = handle & kHandleIndexMask;
    uint32_t gen = handle >> kHandleIndexBits;
    if (index == 0 || index >= g_handles.size()) return nullptr;
    const HandleEntry& e = g_handles[index];
    if (!e.data || e.gen != gen) return nullptr;
    return e.data;
}

void* temp_near(size_t needed, void* local, size_t local_size) {
    if (local && needed + 1 < local_size) {
        std::memset(local, 0, local_size);
        return local;
    }
    return near_alloc(needed + 1, "TMP Buffer");
}

void* temp_far(size_t needed, void* local, size_t local_size) {
    if (local && needed + 1 < local_size) {
        std::memset(local, 0, local_size);
        return local;
    }
    return far_alloc(needed + 1, "TMP Buffer");
}

void temp_release(void* buffer, void* local) {
    if (!buffer || buffer == local) return;
    if (block_is_far(buffer)) far_free("TBF", buffer);
    else near_free("TBF", buffer);
}

MemoryStats& memory_stats() { return g_stats; }

void memory_startup() {
    set_run_flag(RF_LITERAL);
    g_flush_trigger = FlushTrigger{};
    uint32_t free_kb = host::system().free_memory_kb();
    if (free_kb > host::kFreeMemoryCapKb) free_kb = host::kFreeMemoryCapKb;
    g_stats.initial_far_kb = static_cast<uint16_t>(free_kb);
    // Near heap probe: sizes of 1 KB steps, released at once; the count of successes plus one.
    int ok = 0;
    for (size_t size = 1024; size < 31744; size += 1024) {
        void* p = near_alloc(size, "probe");
        if (!p) break;
        near_free("probe", p);
        ++ok;
    }
    g_stats.initial_near_kb = static_cast<uint16_t>(1 + ok);
    uint16_t reserve = static_cast<uint16_t>(g_stats.initial_far_kb / 10);
    g_stats.min_reserve_kb = reserve < 30 ? 30 : reserve;
    volatile char here = 0;
    g_stats.stack_base = g_stats.stack_low = reinterpret_cast<uintptr_t>(&here);
    g_stats.most_stack_kb = 0;
}

int32_t estimated_free_kb() {
    return static_cast<int32_t>(g_stats.initial_far_kb) - static_cast<int32_t>(g_stats.far_bytes / 1024);
}

int32_t current_near_kb() {
    return static_cast<int32_t>(g_stats.initial_near_kb) - static_cast<int32_t>(g_stats.near_bytes / 1024);
}

void set_flush_request(FlushRequestFn fn) { g_flush_request = fn; }

bool flush_for_memory() {
    if (g_flush_request) g_flush_request();
    // What the flush had to keep asks for the next one only once as many blocks again are made.
    if (g_stats.far_count > kFlushFarBlocks) g_flush_trigger.far = g_stats.far_count + kFlushFarBlocks;
    if (g_stats.near_count > kFlushNearBlocks) g_flush_trigger.near = g_stats.near_count + kFlushNearBlocks;
    set_run_flag(RF_FLUSHED_MEM);
    return run().stop;
}

bool memory_check(int reserve_kb) { return memory_check_inline(reserve_kb); }

void memory_lines(int l, int c, MemoryLineFn fn, void* ctx) {
    const MemoryStats& s = g_stats;
    char buf[80];
    auto line = [&](int offset, const char* fmt, long v) {
        std::snprintf(buf, sizeof buf, fmt, v);
        fn(ctx, l + offset, c, buf);
    };
    long free_kb = host::system().free_memory_kb();
    line(0, "Far Malloc Buffers   %ld ", s.far_count);
    line(1, "Far Malloc Size      %ldK", (s.far_bytes + 1023L) / 1024);
    line(2, "Original Far Heap    %ldK", s.initial_far_kb);
    line(3, "Current Far Heap     %ldK", static_cast<long>(s.initial_far_kb) - s.most_stack_kb - s.far_bytes / 1024);
    line(5, "Near Malloc Buffers  %ld ", s.near_count);
    line(6, "Near Malloc Size     %ldK", (s.near_bytes + 1023L) / 1024);
    line(7, "Original Near Heap   %ldK", s.initial_near_kb);
    line(8, "Current Near Heap    %ldK",
         static_cast<long>(s.initial_near_kb) - s.most_stack_kb - s.near_bytes / 1024);
    line(10, "Most Far Heap Used   %ldK", (s.most_far_bytes + 1023L) / 1024);
    line(11, "Most Near Heap Used  %ldK", (s.most_near_bytes + 1023L) / 1024);
    std::snprintf(buf, sizeof buf, "Most Stack Used      %dK ", s.most_stack_kb);
    fn(ctx, l + 12, c, buf);
    line(14, "Predicted Core left  %ldK",
         static_cast<long>(s.initial_far_kb) - (static_cast<long>(s.most_far_bytes) + s.most_near_bytes + 1023) / 1024);
    line(15, "Farcoreleft Function %ldK", free_kb);
}

void for_each_block(BlockVisitFn fn, void* ctx) {
    for (BlockHeader* h = g_list; h; h = h->next) fn(ctx, data_of(h), h->size, h->tag, h->marker == 'k');
}

namespace {

size_t bounded_len(const char* p, size_t max) {
    size_t n = 0;
    while (n < max && p[n]) ++n;
    return n;
}

void dump_block(FILE* f, const BlockHeader* h) {
    const char* data = reinterpret_cast<const char*>(h + 1);
    size_t size = h->size;
    std::fprintf(f, "%s %-16s %5u bytes  <", h->marker == 'n' ? "(Near)" : "(Far) ", h->tag, h->size);
    size_t text_len = bounded_len(data, size);
    size_t limit = size ? (size - 1 < 10 ? size - 1 : 10) : 0;
    if (size > 0 && text_len > limit) {
        std::fprintf(f, "%.40s", data);
    } else {
        size_t last = size < 37 ? size : 37;   // reads up to the trailing marker of tiny blocks
        for (size_t i = 0; i <= last; ++i) {
            if (i == 10) {
                if (size > 10) {
                    size_t rest = bounded_len(data + 10, size - 10);
                    if (rest + 1 == size - 10) {
                        std::fprintf(f, " <%.40s", data + 10);
                        break;
                    }
                } else if (size == 10 && bounded_len(data, 10) >= 2) {
                    std::fprintf(f, " <%.40s", std::string(data, bounded_len(data, 10)).c_str());
                    break;
                }
            }
            std::fprintf(f, "%02x ", static_cast<unsigned char>(data[i]));
        }
        size_t inline_at = 42;
        if (size > inline_at && bounded_len(data + inline_at, size - inline_at) >= 2)
            std::fprintf(f, "><%.40s", std::string(data + inline_at, bounded_len(data + inline_at, size - inline_at)).c_str());
    }
    std::fprintf(f, ">\n");
}

}  // namespace

bool write_memory_listing(const std::string& path) {
    if (!g_list) return false;
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    memory_lines(0, 0, [](void* ctx, int, int, const char* text) {
        std::fprintf(static_cast<FILE*>(ctx), "%s\n", text);
    }, f);
    for (BlockHeader* h = g_list; h; h = h->next) dump_block(f, h);
    std::fprintf(f, "\n");
    std::fclose(f);
    return true;
}

void memory_release_all() {
    release_held_blocks();
    for (BlockHeader* h = g_list; h;) {
        BlockHeader* next = h->next;
        std::free(h);
        h = next;
    }
    g_list = nullptr;
    g_handles.assign(1, HandleEntry{});
    g_free_handles.clear();
    g_stats.far_count = g_stats.near_count = 0;
    g_stats.far_bytes = g_stats.near_bytes = 0;
}

void memory_reset_for_tests() {
    memory_release_all();
    g_stats = MemoryStats{};
}

}  // namespace kelp
