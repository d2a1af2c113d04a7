// Sums of the records last written in full.
#include "store/record_sums.h"

#include <cstring>
#include <unordered_map>

namespace kelp {

namespace {

using Sum = RecordSum;

// Bounds the bookkeeping: past this many records the sums start again (writes then happen as
// they would without them).
constexpr size_t kMaxSums = 1u << 20;

std::unordered_map<uint64_t, Sum> g_sums;

// File 3, record 17 gives 0x0000000300000011: the file number sits above the 32 record bits, so no
// two pairs share a key.
uint64_t key_of(uint16_t file, uint32_t record) { return (static_cast<uint64_t>(file) << 32) | record; }

uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

// Two independent 64-bit lanes over the bytes, eight at a time.
Sum sum_of(const uint8_t* p, size_t n) {
    // The length seeds both lanes, so inputs of different length start from different states.
    uint64_t a = 0x9e3779b97f4a7c15ull ^ n;
    uint64_t b = 0x632be59bd9b4e019ull + n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        a = mix(a ^ w) + 0x9e3779b97f4a7c15ull;
        b = (b ^ mix(w + 0x2545f4914f6cdd1dull)) * 0x100000001b3ull;
    }
    // With n = 13, one word goes through the loop and the last 5 bytes land here, zero-padded;
    // when n is a multiple of 8 nothing is copied and the tail stays 0.
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    a = mix(a ^ tail ^ (static_cast<uint64_t>(n - i) << 56));
    b = mix(b ^ mix(tail + n));
    return Sum{static_cast<uint32_t>(n), a, b};
}

}  // namespace

// On false, out is left untouched.
bool record_sum(uint16_t file, uint32_t record, RecordSum* out) {
    if (g_sums.empty()) return false;
    auto it = g_sums.find(key_of(file, record));
    if (it == g_sums.end()) return false;
    *out = it->second;
    return true;
}

bool record_sum_matches(uint16_t file, uint32_t record, const uint8_t* data, size_t n) {
    if (!data || n == 0 || n > UINT32_MAX) return false;
    auto it = g_sums.find(key_of(file, record));
    // The length is compared first, so a record of another size costs no pass over the bytes.
    if (it == g_sums.end() || it->second.length != n) return false;
    Sum s = sum_of(data, n);
    return s.a == it->second.a && s.b == it->second.b;
}

void note_record_sum(uint16_t file, uint32_t record, const uint8_t* data, size_t n) {
    // Unit 0 is the file header, so 0 is no record number. Returning here leaves an earlier sum in
    // place.
    if (!data || n == 0 || n > UINT32_MAX || record == 0) return;
    if (g_sums.size() >= kMaxSums) g_sums.clear();
    g_sums[key_of(file, record)] = sum_of(data, n);
}

void forget_record_sum(uint16_t file, uint32_t record) { g_sums.erase(key_of(file, record)); }

void forget_file_sums(uint16_t file) {
    // The map has no order by file, so this visits every entry; erase returns the next valid
    // iterator.
    for (auto it = g_sums.begin(); it != g_sums.end();) {
        if (static_cast<uint16_t>(it->first >> 32) == file) it = g_sums.erase(it);
        else ++it;
    }
}

size_t record_sum_count() { return g_sums.size(); }

}  // namespace kelp
