// The walk of a record file's index: every node from the root down, checked against the rules
// of the B-tree, and every entry visited in key order.
//
// Rules checked (the violation's unit is the node's):
//   root        the header's index root names no index node
//   node        a child link names no index node (not a live large record with the node mark)
//   twice       a node is reached a second time (a loop, or two parents)
//   count       a node holds more than 20 entries, a node other than the root fewer than 10,
//               or the root none
//   order       an entry is not above the one before it in key order (within the node or
//               across its children)
//   depth       a leaf is not at the depth of the first leaf
//   mark        an entry's found mark is not 1
//   target      an entry names a record (obj, att, val or ptr) that is not a live record
//   unreachable a live index node that the walk from the root never reached
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "file_walk.h"
#include "store/index_key.h"

namespace kelp::store_tool {

struct IndexSummary {
    uint32_t nodes = 0;
    int depth = 0;                          // levels from the root to the leaves (0: no index)
    uint64_t entries = 0;
    std::map<std::string, uint64_t> by_kind;
};

// What an entry is, by its kind byte and fields (stored form): "method", "class" (a class
// declaration of the method index), "text-block", "page", "string-share", "sort-key",
// "class-index", "key" or "rule".
std::string entry_kind_name(const IndexEntry& e);

// Walks the index of file x (the current file, already walked into m). Each entry is given to
// `visit` in key order (stored form, child field as in the node) with the node that holds it.
// Violations go to m.
void walk_index(Extent* x, FileMap* m, IndexSummary* s,
                const std::function<void(const IndexEntry&, uint32_t node)>& visit = {});

}  // namespace kelp::store_tool
