// A consistency walk of a record file's bytes, written from the layout tables: every unit after
// the header belongs to exactly one chain (a live record or one of the two free chains), chains
// keep to one block size and to the used space, large blocks sit on their 16-unit grid, and the
// index is a B-tree of sound nodes whose entries are in key order, whose leaves are all at one
// depth and whose references name live records.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace kelp::testing {

class RecordFileCheck {
public:
    explicit RecordFileCheck(const std::string& bytes) : f_(bytes) {}

    // "" when the file is sound, else what was found first.
    std::string run() {
        if (f_.size() < 64 || f_.compare(0, 4, "Kelp") != 0 || byte(4) != 0x1A) return "no record file header";
        next_free_ = u32(8);
        if (next_free_ < 1 || static_cast<uint64_t>(next_free_) * 64 > f_.size()) return "used space outside the file";
        owner_.assign(next_free_, 0);
        owner_[0] = 1;
        if (!walk_free(u32(12), false) || !walk_free(u32(16), true)) return error_;
        for (uint32_t u = 1; u < next_free_;) {
            uint8_t flags = byte(u * 64 + 4);
            bool large = flags & 0x01;
            if ((flags & 0x02) && !freed(u) && !walk_record(u)) return error_;
            u += large && u % 16 == 0 ? 16 : 1;
        }
        for (uint32_t u = 1; u < next_free_; ++u)
            if (!owner_[u]) return "unit " + std::to_string(u) + " belongs to no chain";
        uint32_t root = u32(20);
        if (root != 0) {
            int depth = -1;
            std::vector<uint8_t> last;
            if (!walk_node(root, 0, &depth, &last)) return error_;
        }
        for (uint32_t r : referenced_)
            if (!records_.count(r)) return "the index names record " + std::to_string(r) + ", which is not live";
        return "";
    }

    // Live records found (their record numbers), for callers that check more.
    const std::set<uint32_t>& records() const { return records_; }

private:
    uint8_t byte(uint64_t at) const { return at < f_.size() ? static_cast<uint8_t>(f_[at]) : 0; }
    uint32_t u32(uint64_t at) const {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | byte(at + i);
        return v;
    }
    uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8)); }
    bool freed(uint32_t u) const { return f_.compare(u * 64ull + 5, 4, "####") == 0; }
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }
    // Marks the units of the block at u as owned by one chain.
    bool claim(uint32_t u, bool large, const char* chain) {
        uint32_t n = large ? 16 : 1;
        if (large && u % 16 != 0) return fail(std::string(chain) + ": large block off its grid at " + std::to_string(u));
        if (u == 0 || u + n > next_free_) return fail(std::string(chain) + ": block outside the used space");
        for (uint32_t k = u; k < u + n; ++k) {
            if (owner_[k]) return fail(std::string(chain) + ": unit " + std::to_string(k) + " is in two chains");
            owner_[k] = 1;
        }
        return true;
    }
    bool walk_free(uint32_t head, bool large) {
        const char* chain = large ? "large free chain" : "small free chain";
        for (uint32_t u = head; u != 0; u = u32(u * 64ull)) {
            if (u >= next_free_) return fail(std::string(chain) + " leaves the used space");
            uint8_t flags = byte(u * 64ull + 4);
            if ((flags & 0x03) != (large ? 0x03 : 0x02) || !freed(u)) return fail(std::string(chain) + ": not a freed block");
            if (!claim(u, large, chain)) return false;
        }
        return true;
    }
    bool walk_record(uint32_t first) {
        bool large = byte(first * 64ull + 4) & 0x01;
        std::string chain = "record " + std::to_string(first);
        for (uint32_t u = first; u != 0; u = u32(u * 64ull)) {
            if (u >= next_free_) return fail(chain + " leaves the used space");
            uint8_t flags = byte(u * 64ull + 4);
            if (((flags & 0x01) != 0) != large) return fail(chain + " mixes block sizes");
            // A freed block carries the first-block bit; a continuation block whose data begins
            // with the freed mark is data.
            if (u != first && (flags & 0x02)) return fail(chain + " runs into another record");
            if (!claim(u, large, chain.c_str())) return false;
        }
        records_.insert(first);
        return true;
    }
    // The node's entries in key order, children below them, every leaf at one depth.
    bool walk_node(uint32_t rec, int level, int* leaf_depth, std::vector<uint8_t>* last) {
        if (!records_.count(rec) || !(byte(rec * 64ull + 4) & 0x01)) return fail("index node " + std::to_string(rec) + " is not a live large record");
        if (!nodes_.insert(rec).second || level > 64) return fail("index node " + std::to_string(rec) + " reached twice");
        uint64_t d = rec * 64ull + 5;
        if (u16(d) != 17) return fail("index node " + std::to_string(rec) + " without its mark");
        int count = byte(d + 2);
        if (count < 1 || count > 20) return fail("index node " + std::to_string(rec) + " with " + std::to_string(count) + " entries");
        uint32_t child0 = u32(d + 4);
        if (child0 == 0) {
            if (*leaf_depth < 0) *leaf_depth = level;
            else if (*leaf_depth != level) return fail("leaves at two depths");
        } else if (!walk_node(child0, level + 1, leaf_depth, last)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            uint64_t e = d + 8 + 48ull * i;
            std::vector<uint8_t> key(f_.begin() + static_cast<long>(e), f_.begin() + static_cast<long>(e + 42));
            if (!last->empty() && !(*last < key)) return fail("index entries out of key order");
            *last = key;
            if (u16(e + 42) != 1) return fail("index entry without its found mark");
            uint8_t kind = byte(e);
            // The ptr of an entry that is not a key entry names a record of this file when its
            // length byte makes it a reference.
            if (!(kind & 0x80) && byte(e + 32 + 8) > 8 && u32(e + 32) != 0) referenced_.insert(u32(e + 32));
            uint32_t child = u32(e + 44);
            if ((child == 0) != (child0 == 0)) return fail("a node with leaf and inner entries");
            if (child != 0 && !walk_node(child, level + 1, leaf_depth, last)) return false;
        }
        return true;
    }

    std::string f_;
    uint32_t next_free_ = 0;
    std::vector<uint8_t> owner_;
    std::set<uint32_t> records_;
    std::set<uint32_t> nodes_;
    std::set<uint32_t> referenced_;
    std::string error_;
};

}  // namespace kelp::testing
