#include "store/btree.h"

#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/memory.h"
#include "base/run_state.h"
#include "store/node_cache.h"
#include "store/record_file.h"
#include "store/record_io.h"

namespace kelp {

namespace {

IndexState g_state;
IndexEntry g_key;          // the search key of the running operation
IndexEntry g_found;        // the entry found (stored form)
IndexEntry g_local_cursor; // the cursor of a search that was given none

// A node in use: in a node-cache slot (pinned) or in a private buffer.
struct Node {
    uint8_t* d = nullptr;
    uint32_t rec = 0;
    bool priv = false;
    explicit operator bool() const { return d != nullptr; }
};

// Record numbers of the nodes held at this moment. A node that would be read while it is held
// (a child or sibling link pointing back up, in a damaged file) makes the operation stop, and so
// does a descent deeper than any sound index can be.
constexpr int kMaxHeld = 64;
constexpr int kMaxDepth = 24;
uint32_t g_held[kMaxHeld];
int g_held_count = 0;

bool held(uint32_t rec) {
    for (int i = 0; i < g_held_count; ++i)
        if (g_held[i] == rec) return true;
    return false;
}
void unhold(uint32_t rec) {
    for (int i = g_held_count - 1; i >= 0; --i) {
        if (g_held[i] == rec) {
            g_held[i] = g_held[--g_held_count];
            return;
        }
    }
}

int count(const Node& n) { return n.d[NO_COUNT]; }
void set_count(Node& n, int c) { n.d[NO_COUNT] = static_cast<uint8_t>(c); }
uint8_t* entry(const Node& n, int i) { return n.d + NO_ENTRIES + kEntrySize * static_cast<size_t>(i); }
uint32_t child0(const Node& n) { return get_u32(n.d + NO_CHILD0); }
void set_child0(Node& n, uint32_t c) { put_u32(n.d + NO_CHILD0, c); }
uint32_t entry_child(const uint8_t* e) { return get_u32(e + EO_CHILD); }
void set_entry_child(uint8_t* e, uint32_t c) { put_u32(e + EO_CHILD, c); }
// The child after entry d (child 0 for d = -1).
uint32_t child_after(const Node& n, int d) { return d < 0 ? child0(n) : entry_child(entry(n, d)); }

uint16_t index_file() { return g_state.root.file(); }
Value node_ref(uint32_t rec) {
    Value r{};
    r.set_datum(rec);
    r.set_file(index_file());
    return r;
}

const char* file_name_of_index() {
    Extent* x = extent_by_number(index_file());
    return x ? x->name.c_str() : "";
}

// Error 230 for a node that cannot be used: a count above 20 (the count is named), or a node
// that is not a node at all, is linked twice or does not hold together (count < 0). The file is
// damaged: the run's exit status says so.
void report_bad_node(int count, uint32_t rec) {
    char text[200];
    unsigned long offset = static_cast<unsigned long>(rec) * kUnitSize;
    if (count > kNodeMaxEntries)
        std::snprintf(text, sizeof text, "Bad count %d in index node at %lx in %s", count, offset, file_name_of_index());
    else
        std::snprintf(text, sizeof text, "Bad index node at %lx in %s", offset, file_name_of_index());
    report_error(230, text);
    note_storage_failure();
    // A damaged index makes its file read only for the rest of the run.
    if (Extent* x = extent_by_number(index_file())) mark_damaged(x);
}

// A node as the file holds it must hold together: its entries in strictly ascending key order,
// each with its found mark; its children all there (an inner node) or none (a leaf), each on
// the large-block grid; at least 10 entries, except in the root (and in a child being repaired,
// which has just lost one). A node read from the node cache was checked when it came in or was
// written by this program.
bool holds_together(const uint8_t* d, bool root, bool repairing) {
    int c = d[NO_COUNT];
    int least = root ? 0 : (repairing ? kNodeMinEntries - 1 : kNodeMinEntries);
    if (c < least) return false;
    uint32_t first = get_u32(d + NO_CHILD0);
    bool inner = first != 0;
    if (first % kLargeUnits != 0) return false;
    for (int i = 0; i < c; ++i) {
        const uint8_t* e = d + NO_ENTRIES + kEntrySize * static_cast<size_t>(i);
        uint32_t child = get_u32(e + EO_CHILD);
        if (get_u16(e + EO_FOUND) != 1 || (child != 0) != inner || child % kLargeUnits != 0) return false;
        if (i > 0 && key_compare(e - kEntrySize, e) >= 0) return false;
    }
    return true;
}

int count(const Node& n);
uint8_t* entry(const Node& n, int i);

// A node read from the file lies between the separators its parent holds on either side of it.
bool within(const uint8_t* d, const Node& parent, int at) {
    int c = d[NO_COUNT];
    if (c == 0) return true;
    const uint8_t* first = d + NO_ENTRIES;
    const uint8_t* last = d + NO_ENTRIES + kEntrySize * static_cast<size_t>(c - 1);
    if (at >= 0 && key_compare(entry(parent, at), first) >= 0) return false;
    if (at + 1 < count(parent) && key_compare(last, entry(parent, at + 1)) >= 0) return false;
    return true;
}

void release(Node& n) {
    if (!n.d) return;
    if (n.rec) unhold(n.rec);
    if (n.priv) far_free("Free Page", n.d);
    else node_cache_pin(n.d, false);
    n = Node{};
}

// Reads node rec: from the node cache (pinned) or into a private buffer. A node whose mark is
// not 17, whose count is above 20, or that read from the file does not hold together, is not
// used: the operation is marked damaged.
// Where a node lies in its parent: the node is the child after entry d (child 0 for d = -1),
// so its entries lie between entries d and d + 1 of the parent.
struct Place {
    const Node* parent = nullptr;
    int d = -1;
};

Node read(uint32_t rec, bool repairing = false, Place place = {}) {
    Node n;
    if (rec == 0 || g_state.damaged) return n;
    if (held(rec) || g_held_count >= kMaxHeld) {
        report_bad_node(-1, rec);
        g_state.damaged = true;
        return n;
    }
    n.rec = rec;
    Value ref = node_ref(rec);
    uint8_t* cached = node_cache_lookup(&ref, false);
    bool from_file = !cached;
    if (uint8_t* p = cached ? cached : read_node(&ref)) {
        node_cache_pin(p, true);
        n.d = p;
    } else {
        n.d = static_cast<uint8_t*>(far_alloc(kLargeBlockSize, "File B-Tree Buffer"));
        if (!n.d) {
            g_state.damaged = true;
            return Node{};
        }
        n.priv = true;
        read_record(&ref, n.d, kLargeBlockSize);
    }
    uint16_t mark = get_u16(n.d);
    int c = n.d[NO_COUNT];
    bool root = rec == g_state.root.datum();
    if (mark != kNodeMark || c > kNodeMaxEntries || (from_file && !holds_together(n.d, root, repairing)) ||
        (from_file && place.parent && !within(n.d, *place.parent, place.d))) {
        // A link to a node names a live node in a sound file: a record that is missing, freed
        // or something else is as much damage as a node that does not hold together.
        report_bad_node(c > kNodeMaxEntries ? c : -1, rec);
        g_state.damaged = true;
        if (!n.priv) node_cache_forget(index_file(), rec);
        release(n);
        return Node{};
    }
    g_held[g_held_count++] = rec;
    return n;
}

// Writes the node (a new record when rec is 0) and releases it; gives its record number.
uint32_t write(Node& n) {
    Value ref = node_ref(n.rec);
    n.d[3] = 0;
    write_record(&ref, n.d, kNodeSize, RW_NODE);
    uint32_t rec = ref.datum();
    release(n);
    return rec;
}

Node new_node() {
    Node n;
    n.d = static_cast<uint8_t*>(far_alloc(kLargeBlockSize, "File B-Tree Buffer"));
    if (!n.d) {
        g_state.damaged = true;
        return n;
    }
    n.priv = true;
    put_u16(n.d, kNodeMark);
    return n;
}

void free_node(Node& n) {
    Value ref = node_ref(n.rec);
    release(n);
    delete_record(&ref);
}

// First index whose entry is not below (strict: is above) key, by halving.
int position(const Node& n, const uint8_t* key, bool strict = false) {
    int low = 0, high = count(n);
    while (low < high) {
        int mid = (low + high) / 2;
        int c = key_compare(entry(n, mid), key);
        if (c < 0 || (strict && c == 0)) low = mid + 1;
        else high = mid;
    }
    return low;
}

bool matches(const uint8_t* e) { return key_compare(e, g_key.b, g_state.match_length) == 0; }

void copy_entry(uint8_t* to, const uint8_t* from) { std::memmove(to, from, kEntrySize); }
void zero_entry(uint8_t* e) { std::memset(e, 0, kEntrySize); }

// Removes entry i of n, shifting the later ones down.
void remove_at(Node& n, int i) {
    int c = count(n);
    std::memmove(entry(n, i), entry(n, i + 1), kEntrySize * static_cast<size_t>(c - 1 - i));
    zero_entry(entry(n, c - 1));
    set_count(n, c - 1);
}

// Inserts e at index i of n (n has room), shifting the later ones up.
void insert_at(Node& n, int i, const uint8_t* e) {
    int c = count(n);
    std::memmove(entry(n, i + 1), entry(n, i), kEntrySize * static_cast<size_t>(c - i));
    copy_entry(entry(n, i), e);
    set_count(n, c + 1);
}

// ---- delete repair -------------------------------------------------------------------------

// Child U of n after entry b underflowed (it holds 9 entries): borrow from or merge with a
// sibling. n itself is written by the caller.
void repair(Node& n, int b) {
    Node u = read(child_after(n, b), true);
    if (!u) return;
    if (count(u) != kNodeMinEntries - 1) {
        char text[120];
        std::snprintf(text, sizeof text, error_message(229), count(u), static_cast<unsigned long>(u.rec) * kUnitSize);
        report_error(229, text);
        note_storage_failure();
        // The child's entries cannot be trusted: it is left as it is.
        g_state.underflow = false;
        release(u);
        return;
    }
    int nc = count(n);
    if (b + 1 < nc) {
        uint8_t* s = entry(n, b + 1);
        Node r = read(entry_child(s));
        if (!r) {
            release(u);
            return;
        }
        copy_entry(entry(u, 9), s);
        set_entry_child(entry(u, 9), child0(r));
        int rc = count(r);
        int k = (rc - 9) / 2;
        if (k < 1) {
            std::memcpy(entry(u, 10), entry(r, 0), kEntrySize * static_cast<size_t>(rc));
            set_count(u, rc + 10);
            remove_at(n, b + 1);
            free_node(r);
            write(u);
            g_state.underflow = count(n) < kNodeMinEntries;
        } else {
            std::memcpy(entry(u, 10), entry(r, 0), kEntrySize * static_cast<size_t>(k - 1));
            set_count(u, 9 + k);
            uint8_t up[kEntrySize];
            copy_entry(up, entry(r, k - 1));
            set_child0(r, entry_child(up));
            set_entry_child(up, r.rec);
            copy_entry(entry(n, b + 1), up);
            std::memmove(entry(r, 0), entry(r, k), kEntrySize * static_cast<size_t>(rc - k));
            std::memset(entry(r, rc - k), 0, kEntrySize * static_cast<size_t>(k));
            set_count(r, rc - k);
            g_state.underflow = false;
            write(r);
            write(u);
        }
        return;
    }
    if (b < 0) {   // a node without entries has no sibling to offer
        g_state.underflow = false;
        release(u);
        return;
    }
    uint8_t* s = entry(n, b);
    Node l = read(child_after(n, b - 1));
    if (!l) {
        release(u);
        return;
    }
    int lc = count(l), uc = count(u);
    int k = (lc - 9) / 2;
    if (k < 1) {
        copy_entry(entry(l, lc), s);
        set_entry_child(entry(l, lc), child0(u));
        std::memcpy(entry(l, lc + 1), entry(u, 0), kEntrySize * static_cast<size_t>(uc));
        set_count(l, lc + uc + 1);
        zero_entry(s);
        set_count(n, nc - 1);
        write(l);
        free_node(u);
        g_state.underflow = count(n) < kNodeMinEntries;
    } else {
        std::memmove(entry(u, k), entry(u, 0), kEntrySize * static_cast<size_t>(uc));
        copy_entry(entry(u, k - 1), s);
        set_entry_child(entry(u, k - 1), child0(u));
        int nl = lc - k;
        std::memcpy(entry(u, 0), entry(l, nl + 1), kEntrySize * static_cast<size_t>(k - 1));
        set_child0(u, entry_child(entry(l, nl)));
        uint8_t up[kEntrySize];
        copy_entry(up, entry(l, nl));
        set_entry_child(up, u.rec);
        copy_entry(s, up);
        std::memset(entry(l, nl), 0, kEntrySize * static_cast<size_t>(k));
        set_count(l, nl);
        set_count(u, uc + k);
        g_state.underflow = false;
        write(l);
        write(u);
    }
}

// Takes the last entry of the rightmost leaf below rec into out, repairing on the way up.
bool take_last(uint32_t rec, uint8_t* out, int depth) {
    if (depth > kMaxDepth) {
        g_state.damaged = true;
        return false;
    }
    Node n = read(rec);
    if (!n) return false;
    int c = count(n);
    if (c == 0) {
        g_state.damaged = true;
        release(n);
        return false;
    }
    uint32_t last = child_after(n, c - 1);
    if (last == 0) {
        copy_entry(out, entry(n, c - 1));
        zero_entry(entry(n, c - 1));
        set_count(n, c - 1);
        g_state.underflow = count(n) < kNodeMinEntries;
        write(n);
        return true;
    }
    if (!take_last(last, out, depth + 1)) {
        release(n);
        return false;
    }
    if (g_state.underflow) repair(n, c - 1);
    write(n);
    return true;
}

// Removes the found entry i of n (d = i - 1); true when n was changed.
bool remove_found(Node& n, int i, int d, int depth) {
    uint8_t* q = entry(n, i);
    if (entry_child(q) == 0) {
        remove_at(n, i);
        g_state.underflow = count(n) < kNodeMinEntries;
        return true;
    }
    uint8_t t[kEntrySize];
    if (!take_last(child_after(n, d), t, depth + 1)) return false;
    set_entry_child(t, entry_child(q));
    copy_entry(q, t);
    if (g_state.underflow) repair(n, d);
    return true;
}

// Whether entry e lies past key in the direction of the step (next: above it; previous: below).
bool steps_past(const uint8_t* e, const uint8_t* key, char mode) {
    int c = key_compare(e, key);
    return mode == IX_NEXT ? c > 0 : c < 0;
}

// ---- the walk of find and delete --------------------------------------------------------

enum class Step { Continue, Stop };

Step walk(uint32_t rec, int depth, Place place = {}) {
    if (rec == 0) return Step::Continue;
    if (depth > kMaxDepth) {
        g_state.damaged = true;
        return Step::Stop;
    }
    Node n = read(rec, false, place);
    if (!n) return Step::Stop;
    int i = position(n, g_key.b);
    int d = i - 1;
    bool changed = false;
    uint32_t c = child_after(n, d);
    if (c != 0) {
        Step r = walk(c, depth + 1, Place{&n, d});
        if (g_state.damaged) {
            release(n);
            return Step::Stop;
        }
        if (r == Step::Stop) {
            if (g_state.underflow) {
                repair(n, d);
                changed = true;
            }
            if (changed) write(n);
            else release(n);
            return Step::Stop;
        }
    }
    if (i >= count(n)) {
        release(n);
        return Step::Continue;
    }
    uint8_t* q = entry(n, i);
    if (matches(q)) {
        copy_entry(g_found.b, q);
        g_found.set_found(1);
        if (g_state.deleting) changed = remove_found(n, i, d, depth);
    }
    if (changed) write(n);
    else release(n);
    return Step::Stop;
}

// The first entry above the key (strict) or not below it; or the last entry below it.
bool bound_search(bool after, bool strict) {
    uint32_t rec = g_state.root.datum();
    bool found = false;
    Node parent;
    int at = -1;
    for (int depth = 0; rec != 0; ++depth) {
        if (depth > kMaxDepth) {
            g_state.damaged = true;
            break;
        }
        // The parent is let go only once its child is read, against it.
        Node n = read(rec, false, Place{parent ? &parent : nullptr, at});
        release(parent);
        if (!n) return false;
        int i = position(n, g_key.b, strict);
        if (after && i < count(n)) {
            copy_entry(g_found.b, entry(n, i));
            found = true;
        } else if (!after && i > 0) {
            copy_entry(g_found.b, entry(n, i - 1));
            found = true;
        }
        rec = child_after(n, i - 1);
        at = i - 1;
        parent = n;
    }
    release(parent);
    return found && !g_state.damaged;
}

// ---- add ------------------------------------------------------------------------------------

// Inserts g_key below rec; true with the entry to insert one level up in up.
bool insert(uint32_t rec, uint8_t* up, int depth, Place place = {}) {
    if (depth > kMaxDepth) {
        g_state.damaged = true;
        return false;
    }
    if (rec == 0) {
        copy_entry(up, g_key.b);
        set_entry_child(up, 0);
        return true;
    }
    Node n = read(rec, false, place);
    if (!n) return false;
    int i = position(n, g_key.b);
    if (i < count(n) && key_compare(entry(n, i), g_key.b) == 0) {
        release(n);
        return false;
    }
    uint8_t x[kEntrySize];
    if (!insert(child_after(n, i - 1), x, depth + 1, Place{&n, i - 1}) || g_state.damaged) {
        release(n);
        return false;
    }
    int c = count(n);
    if (c < kNodeMaxEntries) {
        insert_at(n, i, x);
        write(n);
        return false;
    }
    // Split: the middle of the 21 entries goes up, ten stay, ten move to a new node.
    Node m = new_node();
    if (!m) {
        release(n);
        return false;
    }
    int p = i;
    if (p < 10) {
        copy_entry(up, entry(n, 9));
        std::memmove(entry(n, p + 1), entry(n, p), kEntrySize * static_cast<size_t>(9 - p));
        copy_entry(entry(n, p), x);
    } else if (p > 10) {
        int d = p - 1;
        copy_entry(up, entry(n, 10));
        std::memmove(entry(n, 10), entry(n, 11), kEntrySize * static_cast<size_t>(d - 10));
        copy_entry(entry(n, d), x);
    } else {
        copy_entry(up, x);
    }
    std::memcpy(entry(m, 0), entry(n, 10), kEntrySize * 10);
    set_count(m, 10);
    set_child0(m, entry_child(up));
    std::memset(entry(n, 10), 0, kEntrySize * 10);
    set_count(n, 10);
    write(n);
    uint32_t mrec = write(m);
    set_entry_child(up, mrec);
    return mrec != 0;
}

// ---- keys -----------------------------------------------------------------------------------

struct KeyArgs {
    uint8_t kind;
    uint16_t probability;
    const Value* ptr;
    const Value* val;
    const char* str;
    const Value* att;
    const Value* obj;
};

// Builds g_key from the arguments; false (error 231) when a reference cannot be placed in the
// index's file.
bool build_key(const KeyArgs& a, uint16_t file) {
    std::memset(g_key.b, 0, kEntrySize);
    g_key.b[EO_KIND] = a.kind;
    if (a.probability) g_key.b[EO_PROB] = probability_byte(a.probability);
    bool ok = stored_key_value(a.obj, a.kind, file, g_key.field(EO_OBJ)) &&
              stored_key_value(a.ptr, a.kind, file, g_key.field(EO_PTR));
    if (a.kind & kKeyEntryBit) {
        store_key_text(g_key.b + EO_TEXT, a.str);
    } else {
        ok = ok && stored_key_value(a.att, a.kind, file, g_key.field(EO_ATT)) &&
             stored_key_value(a.val, a.kind, file, g_key.field(EO_VAL));
    }
    if (!ok) {
        Extent* x = extent_by_number(file);
        raise_error(231, x ? x->name.c_str() : "");
    }
    return ok;
}

size_t default_match_length(const KeyArgs& a) {
    if (a.kind & kKeyEntryBit) {
        if (a.str) return EO_TEXT + std::strlen(g_key.text());
        if (a.obj) return EO_OBJ + key_part_length(g_key.field(EO_OBJ));
        return 1;
    }
    if (a.val) return EO_VAL + key_part_length(g_key.field(EO_VAL));
    if (a.att) return EO_ATT + key_part_length(g_key.field(EO_ATT));
    if (a.obj) return EO_OBJ + key_part_length(g_key.field(EO_OBJ));
    return 1;
}

size_t parts_match_length(int k) {
    if (g_key.is_key_entry()) {
        switch (k) {
        case 0: return 1;
        case 1: return EO_OBJ + key_part_length(g_key.field(EO_OBJ));
        case 2: return EO_TEXT + strnlen(g_key.text(), kKeyTextMax);
        default: return 32;
        }
    }
    switch (k) {
    case 0: return 1;
    case 1: return EO_OBJ + key_part_length(g_key.field(EO_OBJ));
    case 2: return EO_ATT + key_part_length(g_key.field(EO_ATT));
    case 3: return EO_VAL + key_part_length(g_key.field(EO_VAL));
    default: return kKeySize;
    }
}

// The fields of an entry handed to a caller.
void turn_back(IndexEntry& e, uint16_t file) {
    size_t fields[4] = {EO_OBJ, EO_ATT, EO_VAL, EO_PTR};
    Extent* x = extent_by_number(file);
    bool old_format = x && x->header.version() < kFormatVersion;
    for (size_t off : fields) {
        if (e.is_key_entry() && (off == EO_ATT || off == EO_VAL)) continue;
        Value* f = e.field(off);
        turn_back_key_value(f, file);
        if (old_format && f->type() == T_STRUCT && key_value_is_reference(f)) {
            // Older files keep texts as structure references; the record says which it is.
            uint8_t head[8] = {};
            Value r{};
            r.set_datum(f->datum());
            r.set_file(file);
            read_record(&r, head, 7);
            if (head[6] & 0x01) f->set_tf(static_cast<uint8_t>((f->tf() & 0xF0) | T_TEXT));
        }
    }
}

// The key of a found cursor, back in stored form.
void key_from_cursor(const IndexEntry& c) {
    std::memcpy(g_key.b, c.b, kKeySize);
    std::memset(g_key.b + kKeySize, 0, kEntrySize - kKeySize);
    size_t fields[4] = {EO_OBJ, EO_ATT, EO_VAL, EO_PTR};
    for (size_t off : fields) {
        if (g_key.is_key_entry() && (off == EO_ATT || off == EO_VAL)) continue;
        restore_stored_key_value(g_key.field(off));
    }
}

// Whether the stored entry e, handed to a caller and given back as the key of the next step,
// is e again. A damaged one is not (a reference with a file or element number in it, which
// the hand-back keeps and the way back clears): the next step would start below it and find
// it again, step after step.
bool comes_back_as_itself(const IndexEntry& e, uint16_t file) {
    size_t fields[4] = {EO_OBJ, EO_ATT, EO_VAL, EO_PTR};
    for (size_t off : fields) {
        if (e.is_key_entry() && (off == EO_ATT || off == EO_VAL)) continue;
        Value f = *e.field(off);
        turn_back_key_value(&f, file);
        restore_stored_key_value(&f);
        if (std::memcmp(&f, e.field(off), sizeof f) != 0) return false;
    }
    return true;
}

// Sets up the state for one operation on the current file; false when there is none.
bool begin(char mode, bool deleting) {
    g_state.mode = mode;
    g_state.deleting = deleting;
    g_state.underflow = false;
    g_state.damaged = false;
    g_held_count = 0;
    std::memset(g_found.b, 0, kEntrySize);
    if (!lock_current_file()) return false;
    index_root_get(&g_state.root);
    return true;
}

struct SavedState {
    IndexState state;
    IndexEntry key, found;
    SavedState() : state(g_state), key(g_key), found(g_found) {}
    ~SavedState() {
        g_state = state;
        g_key = key;
        g_found = found;
    }
};

uint16_t current_index_file() {
    Extent* x = current_file();
    return x ? x->number : 0;
}

}  // namespace

IndexState& index_state() { return g_state; }

void report_walk_stuck() {
    Extent* x = current_file();
    raise_error(232, x ? x->name.c_str() : "");
    note_storage_failure();
}

bool index_stored_key(uint8_t kind, uint16_t probability, const Value* ptr, const Value* val, const char* str,
                      const Value* att, const Value* obj, IndexEntry* out) {
    SavedState saved;
    uint16_t file = current_index_file();
    if (file == 0 || !build_key({kind, probability, ptr, val, str, att, obj}, file)) return false;
    *out = g_key;
    return true;
}

void index_stored_form(const IndexEntry& cursor, IndexEntry* out) {
    SavedState saved;
    key_from_cursor(cursor);
    *out = g_key;
}

void index_add(uint8_t kind, uint16_t probability, IndexEntry* cursor, const Value* ptr, const Value* val,
               const char* str, const Value* att, const Value* obj) {
    SavedState saved;
    uint16_t file = current_index_file();
    if (file == 0) return;
    if (!build_key({kind, probability, ptr, val, str, att, obj}, file)) return;
    g_key.set_found(1);
    if (!begin(IX_FIND, false)) return;
    uint8_t up[kEntrySize];
    if (insert(g_state.root.datum(), up, 0) && !g_state.damaged) {
        Node root = new_node();
        if (root) {
            set_count(root, 1);
            set_child0(root, g_state.root.datum());
            copy_entry(entry(root, 0), up);
            Value r = node_ref(write(root));
            if (r.datum() != 0) index_root_set(&r);
        }
    }
    unlock_current_file();
    if (cursor) {
        *cursor = g_key;
        turn_back(*cursor, file);
    }
}

namespace {

// The delete walk: removes the first entry whose first bytes equal the key built from a, over
// the match length of the parts given, or over the whole key when exact.
void delete_entry(const KeyArgs& a, IndexEntry* cursor, bool exact) {
    SavedState saved;
    if (cursor) cursor->set_found(0);
    uint16_t file = current_index_file();
    if (file == 0) return;
    if (!build_key(a, file)) return;
    size_t length = exact ? kKeySize : default_match_length(a);
    if (!begin(IX_FIND, true)) return;
    g_state.match_length = length;
    walk(g_state.root.datum(), 0);
    if (g_state.underflow && !g_state.damaged) {
        Node root = read(g_state.root.datum());
        if (root && count(root) == 0) {
            Value newroot = node_ref(child0(root));
            free_node(root);
            index_root_set(&newroot);
        } else {
            release(root);
        }
    }
    unlock_current_file();
    if (cursor) {
        if (g_found.found() == 1) {
            *cursor = g_found;
            turn_back(*cursor, file);
        } else {
            *cursor = g_key;
            cursor->set_found(0);
        }
    }
}

}  // namespace

void index_delete(uint8_t kind, uint16_t probability, IndexEntry* cursor, const Value* ptr, const Value* val,
                  const char* str, const Value* att, const Value* obj) {
    delete_entry({kind, probability, ptr, val, str, att, obj}, cursor, false);
}

void index_delete_exact(uint8_t kind, uint16_t probability, IndexEntry* cursor, const Value* ptr, const Value* val,
                        const char* str, const Value* att, const Value* obj) {
    delete_entry({kind, probability, ptr, val, str, att, obj}, cursor, true);
}

Value* index_search(uint8_t kind, uint16_t probability, char mode, int k, IndexEntry* cursor, const Value* ptr,
                    const Value* val, const char* str, const Value* att, const Value* obj) {
    SavedState saved;
    if (!cursor) {
        cursor = &g_local_cursor;
        cursor->set_found(0);
    }
    uint16_t file = current_index_file();
    if (file == 0) {
        cursor->set_found(0);
        return nullptr;
    }
    if (cursor->found() == 1) {
        key_from_cursor(*cursor);
    } else if (!build_key({kind, probability, ptr, val, str, att, obj}, file)) {
        cursor->set_found(0);
        return nullptr;
    }
    size_t length = parts_match_length(k);
    bool found = false;
    if (begin(mode, false)) {
        g_state.match_length = length;
        if (mode == IX_NEXT) {
            found = bound_search(true, true) && matches(g_found.b);
        } else if (mode == IX_PREVIOUS) {
            found = bound_search(false, false) && matches(g_found.b);
        } else {
            walk(g_state.root.datum(), 0);
            found = g_found.found() == 1;
        }
        if (g_state.damaged) found = false;
        // A step that does not move past the key it started from would be taken again and again,
        // and so would the step after one that finds an entry that does not come back as itself.
        if (found && mode != IX_FIND &&
            (!steps_past(g_found.b, g_key.b, mode) || !comes_back_as_itself(g_found, file))) {
            report_walk_stuck();
            found = false;
        }
        unlock_current_file();
    }
    if (!found) {
        cursor->set_found(0);
        return nullptr;
    }
    *cursor = g_found;
    cursor->set_found(1);
    turn_back(*cursor, file);
    return cursor->field(EO_PTR);
}

// ---- whole-index passes ------------------------------------------------------------------------

namespace {

// In key order below rec: child 0, entry 0, its child, entry 1, ... Every entry must follow the
// one before it.
bool walk_all(uint32_t rec, int depth, IndexEntry* last, bool* any,
              const std::function<bool(const IndexEntry&)>& visit) {
    if (rec == 0) return true;
    if (depth > kMaxDepth) {
        g_state.damaged = true;
        return false;
    }
    Node n = read(rec);
    if (!n) return false;
    bool ok = true;
    for (int i = -1; ok && i < count(n); ++i) {
        if (i >= 0) {
            IndexEntry e;
            copy_entry(e.b, entry(n, i));
            set_entry_child(e.b, 0);
            if (*any && key_compare(last->b, e.b) >= 0) {
                report_bad_node(-1, rec);
                g_state.damaged = true;
                ok = false;
                break;
            }
            *last = e;
            *any = true;
            ok = visit(e);
        }
        if (ok) ok = walk_all(child_after(n, i), depth + 1, last, any, visit);
    }
    release(n);
    return ok && !g_state.damaged;
}

// The nodes of one level of a bulk load for n entries (of which nodes - 1 go up a level).
size_t level_nodes(size_t n) {
    return n <= static_cast<size_t>(kNodeMaxEntries) ? 1 : (n + kNodeMaxEntries + 1) / (kNodeMaxEntries + 1);
}

// One level of a bulk load: entries[i] lies between children[i] and children[i + 1]. The nodes of
// the level are written; the entries that separate them, and the nodes, are the next level up.
bool load_level(std::vector<IndexEntry>& entries, std::vector<uint32_t>& children, const std::vector<uint32_t>* reserved,
                size_t* next_reserved) {
    size_t n = entries.size();
    size_t nodes = level_nodes(n);
    size_t held = n - (nodes - 1);
    std::vector<IndexEntry> up;
    std::vector<uint32_t> made;
    size_t at = 0;
    for (size_t j = 0; j < nodes; ++j) {
        size_t k = held / nodes + (j < held % nodes ? 1 : 0);
        Node node = new_node();
        if (!node) return false;
        set_child0(node, children[at]);
        for (size_t i = 0; i < k; ++i) {
            uint8_t* e = entry(node, static_cast<int>(i));
            copy_entry(e, entries[at + i].b);
            set_entry_child(e, children[at + i + 1]);
        }
        set_count(node, static_cast<int>(k));
        at += k;
        if (reserved && *next_reserved < reserved->size()) node.rec = (*reserved)[(*next_reserved)++];
        uint32_t rec = write(node);
        if (rec == 0) return false;
        made.push_back(rec);
        if (j + 1 < nodes) up.push_back(entries[at++]);
    }
    entries.swap(up);
    children.swap(made);
    return true;
}

}  // namespace

bool index_walk_all(const std::function<bool(const IndexEntry&)>& visit) {
    SavedState saved;
    if (current_index_file() == 0 || !begin(IX_FIND, false)) return false;
    IndexEntry last{};
    bool any = false;
    bool ok = walk_all(g_state.root.datum(), 0, &last, &any, visit);
    unlock_current_file();
    return ok;
}

size_t index_bulk_nodes(size_t n) {
    if (n == 0) return 0;
    size_t total = 0;
    for (;;) {
        size_t nodes = level_nodes(n);
        total += nodes;
        if (nodes == 1) return total;
        n = nodes - 1;
    }
}

bool index_bulk_load(const std::vector<IndexEntry>& sorted, const std::vector<uint32_t>* reserved) {
    SavedState saved;
    if (current_index_file() == 0 || !begin(IX_FIND, false)) return false;
    bool ok = g_state.root.datum() == 0;
    size_t next_reserved = 0;
    if (ok && !sorted.empty()) {
        std::vector<IndexEntry> entries;
        entries.reserve(sorted.size());
        for (const IndexEntry& s : sorted) {
            IndexEntry e = s;
            e.set_found(1);
            e.set_child(0);
            entries.push_back(e);
        }
        std::vector<uint32_t> children(entries.size() + 1, 0);
        do {
            ok = load_level(entries, children, reserved, &next_reserved);
        } while (ok && !entries.empty());
        if (ok) {
            Value r = node_ref(children[0]);
            index_root_set(&r);
        }
    }
    // Records set aside for nodes that were not needed.
    for (size_t i = next_reserved; ok && reserved && i < reserved->size(); ++i) {
        Value r = node_ref((*reserved)[i]);
        delete_record(&r);
    }
    unlock_current_file();
    return ok && !g_state.damaged;
}

const Value* cursor_obj(const IndexEntry* c) { return c && c->found() == 1 ? c->field(EO_OBJ) : nullptr; }
const Value* cursor_att(const IndexEntry* c) { return c && c->found() == 1 ? c->field(EO_ATT) : nullptr; }
const Value* cursor_val(const IndexEntry* c) { return c && c->found() == 1 ? c->field(EO_VAL) : nullptr; }
const Value* cursor_ptr(const IndexEntry* c) { return c && c->found() == 1 ? c->field(EO_PTR) : nullptr; }
const char* cursor_text(const IndexEntry* c) { return c && c->found() == 1 ? c->text() : nullptr; }
int cursor_probability(const IndexEntry* c) { return c && c->found() == 1 ? probability_of(c->b[EO_PROB]) : 0; }
int cursor_found(const IndexEntry* c) { return c ? c->found() : 0; }

}  // namespace kelp
