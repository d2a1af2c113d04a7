/*
 * Walks an index depth first from the root in the file header, reads each node's block, checks it
 * and hands its entries on in key order. One IndexWalk carries the state that spans nodes: the
 * last key seen, the depth of the first leaf and the set of nodes reached. A broken rule is noted
 * in the FileMap and the walk goes on where it can. A final scan of the map finds node records
 * that the walk did not reach. The map must be filled beforehand, since it decides what counts as
 * a node.
 */
#include "index_walk.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "persist/pack_census.h"
#include "persist/pack_format.h"
#include "store/btree.h"
#include "store/record_blocks.h"

namespace kelp::store_tool {

namespace {

std::string u(uint32_t n) { return std::to_string(n); }

// Deeper than any index a record file can hold (a million entries need six levels).
constexpr int kMaxDepth = 40;

// walk_index fills this aggregate by position, so a field added or moved here needs the same
// change in that list.
struct IndexWalk {
    Extent* x;
    FileMap* m;
    IndexSummary* s;
    const std::function<void(const IndexEntry&, uint32_t)>& visit;
    std::unordered_set<uint32_t> seen;
    uint8_t last[kKeySize] = {};
    bool have_last = false;
    int leaf_depth = -1;

    bool is_node(uint32_t rec) const {
        return m->live_record(rec) && (m->unit[rec] & BF_LARGE) &&
               m->kind[rec] == static_cast<uint8_t>(RecordKind::Node);
    }

    // A field that is no reference, or a reference with datum 0, passes; only a nonzero reference
    // to a unit that is not live is noted.
    void check_target(const IndexEntry& e, size_t field, const char* name, uint32_t node, int i) {
        const Value* v = e.field(field);
        if (!key_value_is_reference(v) || v->datum() == 0) return;
        if (m->live_record(v->datum())) return;
        m->note(node, "target", "index node " + u(node) + ", entry " + std::to_string(i) + " (" + entry_kind_name(e) +
                                    "): " + name + " names record " + u(v->datum()) + ", which is not a live record");
    }

    // One report of each of these rules per node: past a wrong count every entry may be off.
    uint32_t order_node = 0, mark_node = 0;

    // Must be called in key order across the whole tree, because the key is compared only with the
    // one before it. An equal key is noted too. Unit 0 is never walked, so 0 in order_node and
    // mark_node means nothing reported yet.
    void entry(const IndexEntry& e, uint32_t node, int i) {
        if (have_last && key_compare(e.b, last) <= 0 && order_node != node) {
            order_node = node;
            m->note(node, "order", "index node " + u(node) + ", entry " + std::to_string(i) +
                                       " is not above the entry before it in key order");
        }
        // The key is taken over even when it was out of order. With keys 5, 9, 7, 8 only 7 is out
        // of place: 8 is then compared with 7, not with 9.
        std::memcpy(last, e.b, kKeySize);
        have_last = true;
        if (e.found() != 1 && mark_node != node) {
            mark_node = node;
            m->note(node, "mark", "index node " + u(node) + ", entry " + std::to_string(i) + " has found mark " +
                                      std::to_string(e.found()) + ", not 1");
        }
        check_target(e, EO_OBJ, "obj", node, i);
        if (!e.is_key_entry()) {
            check_target(e, EO_ATT, "att", node, i);
            check_target(e, EO_VAL, "val", node, i);
        }
        check_target(e, EO_PTR, "ptr", node, i);
        ++s->entries;
        ++s->by_kind[entry_kind_name(e)];
        if (visit) visit(e, node);
    }

    // Depth counts from 0 at the root; parent serves only the messages.
    void walk(uint32_t rec, int depth, bool root, uint32_t parent) {
        if (!is_node(rec)) {
            if (root)
                m->note(0, "root", "the index root names unit " + u(rec) + ", which is not an index node");
            else
                m->note(parent, "node", "index node " + u(parent) + " links to unit " + u(rec) + ", which is not an index node");
            return;
        }
        // The node is recorded before its children are followed, so a link back to a node above
        // ends here instead of recursing without end.
        if (!seen.insert(rec).second) {
            m->note(rec, "twice", "index node " + u(rec) + " is reached a second time (from node " + u(parent) + ")");
            return;
        }
        // Bounds the recursion on a long chain of distinct nodes, which the seen set would not
        // stop; every level keeps a whole block on the stack.
        if (depth >= kMaxDepth) {
            m->note(rec, "depth", "index node " + u(rec) + " lies deeper than any index can");
            return;
        }
        ++s->nodes;
        if (depth + 1 > s->depth) s->depth = depth + 1;
        uint8_t block[kLargeBlockSize];
        // A node that cannot be read is already counted and in seen, so the final scan does not
        // call it unreachable as well.
        if (!read_unit(x, rec, sizeof block, block)) return;
        const uint8_t* node = block_data(block);
        int count = node[NO_COUNT];
        if (count > kNodeMaxEntries) {
            m->note(rec, "count", "index node " + u(rec) + " holds " + std::to_string(count) + " entries, more than " +
                                      std::to_string(kNodeMaxEntries));
            // The count comes from one byte of the file and may be as high as 255; the cut keeps
            // the copy loop below to the entries a node can hold.
            count = kNodeMaxEntries;
        } else if (root && count == 0) {
            m->note(rec, "count", "the index root " + u(rec) + " holds no entries");
        } else if (!root && count < kNodeMinEntries) {
            m->note(rec, "count", "index node " + u(rec) + " holds " + std::to_string(count) + " entries, fewer than " +
                                      std::to_string(kNodeMinEntries));
        }
        uint32_t child0 = get_u32(node + NO_CHILD0);
        bool leaf = child0 == 0;
        std::vector<IndexEntry> entries(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            std::memcpy(entries[static_cast<size_t>(i)].b, node + NO_ENTRIES + static_cast<size_t>(i) * kEntrySize, kEntrySize);
            // The first child link decides whether the node is a leaf, and each entry must agree.
            // A child link in a node taken for a leaf is noted here and still followed below.
            if ((entries[static_cast<size_t>(i)].child() == 0) != leaf)
                m->note(rec, "node", "index node " + u(rec) + " mixes entries with and without children");
        }
        if (leaf) {
            // The first leaf reached, the leftmost one, sets the depth that later leaves are
            // measured against.
            if (leaf_depth < 0) leaf_depth = depth;
            else if (depth != leaf_depth)
                m->note(rec, "depth", "leaf " + u(rec) + " is at depth " + std::to_string(depth + 1) + ", the first leaf at " +
                                          std::to_string(leaf_depth + 1));
        }
        // Key order depends on this sequence: the subtree below the first entry, then each entry
        // followed by the subtree above it.
        if (child0) walk(child0, depth + 1, false, rec);
        for (int i = 0; i < count; ++i) {
            const IndexEntry& e = entries[static_cast<size_t>(i)];
            entry(e, rec, i);
            if (e.child()) walk(e.child(), depth + 1, false, rec);
        }
    }
};

}  // namespace

// The names are the keys of by_kind and the words listed for dump --kind, so a changed name shows
// in both. The special kind bytes are tested before is_key_entry.
std::string entry_kind_name(const IndexEntry& e) {
    uint8_t k = e.kind();
    if (k == 'y') {
        PackValue obj = pack_value_of_field(*e.field(EO_OBJ));
        return obj.kind == PackValue::Kind::Text && obj.text == "class" ? "class" : "method";
    }
    if (k == 0x7C) return "text-block";
    if (k == 0xFD) return "sort-key";
    if (k == 'z') {
        uint32_t owner = 0;
        switch (pack_entry_role(e, &owner)) {
            case EntryRole::ArrayPage: return "page";
            case EntryRole::StringShare: return "string-share";
            default: return "rule";
        }
    }
    if (e.is_key_entry()) {
        const Value* ptr = e.field(EO_PTR);
        bool structure = key_value_is_reference(ptr) && ptr->type() == T_STRUCT;
        // Only kind bytes 0x81 to 0x9F with a structure reference in ptr give class-index; 0x80
        // gives key.
        return k > 0x80 && k < 0xA0 && structure ? "class-index" : "key";
    }
    return "rule";
}

void walk_index(Extent* x, FileMap* m, IndexSummary* s, const std::function<void(const IndexEntry&, uint32_t)>& visit) {
    IndexWalk w{x, m, s, visit, {}, {}, false, -1, 0, 0};
    uint32_t root = m->header.index_root();
    if (root != 0) w.walk(root, 0, true, 0);
    // With an index root of 0 nothing was walked, so every live node record in the file is noted
    // here.
    for (uint32_t r = 1; r < m->end; ++r)
        if (w.is_node(r) && !w.seen.count(r))
            m->note(r, "unreachable", "index node " + u(r) + " is not reachable from the index root");
}

}  // namespace kelp::store_tool
