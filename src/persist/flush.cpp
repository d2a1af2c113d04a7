// The flush and Kelp:Flush.
#include "persist/flush.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/array.h"
#include "object/array_storage.h"
#include "object/caches.h"
#include "object/image.h"
#include "object/loading.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/writing.h"
#include "store/record_file.h"
#include "base/ui_port.h"
#include "host/signals.h"
#include "object/interpreter_link.h"

namespace kelp {

namespace {


// What one flush learns while it writes and refills the caches.
struct FlushRun {
    std::unordered_set<uint32_t> failed;   // handles of images whose record could not be written
    bool left_out = false;                 // an entry that must stay in memory found no slot
    std::vector<Value*> no_slot;           // entries that found no slot, to be entered again
    // Written out of a memory link since the last walk of what memory holds, when this flush
    // does not walk it (HeldInMemory): other links may still name them.
    std::unordered_set<const Value*> awaiting_walk;
};
FlushRun* g_run = nullptr;

bool write_failed(const Value* e) {
    return g_run && !g_run->failed.empty() && e->is_object_type() && (e->tf() & F_HEAD) && e->len() == 32 &&
           g_run->failed.count(block_handle(const_cast<Value*>(e))) != 0;
}

bool awaits_walk(const Value* e) { return g_run && !g_run->awaiting_walk.empty() && g_run->awaiting_walk.count(e); }

// Entries that the flush may not drop: they cannot be read again from a record, or a memory
// link may still name them.
bool must_stay(const Value* e) { return keep_entry(e) || write_failed(e) || awaits_walk(e); }

void on_write_failed(Image* s) {
    if (g_run) g_run->failed.insert(block_handle(s));
}

bool is_image_entry(const Value* e) { return e->is_object_type() && (e->tf() & F_HEAD) && e->len() == 32; }

// The arrays of the swap file stay in memory: a memory link made before the array was given its
// record may still name the image. Their pages are not named that way (a page is stored in its
// array's file as soon as it is made, and found again through that file's index), so they go
// like other objects once written: kept, every page of a large array would stay for good, and
// an array of some ten thousand pages fills the record cache.
bool swap_file_array(const Value* e) {
    if (e->type() != T_ARRAY || e->file() != 1 || e->datum() == 0) return false;
    return !is_image_entry(e) || !array_is_page(image_of(e));
}

void on_cache_full(Value* entry) {
    // The table cannot grow while the flush walks it: the entry is entered again once the walk
    // is done (enter_found_no_slot).
    if (g_run) g_run->no_slot.push_back(entry);
}

// The entries that found no slot go in again into a table made larger. One that still finds
// none, if it must stay or is an array of the swap file (which stays for the memory links that
// may name it), ends the run once the flush is done, rather than let it go on with two images
// of one record; any other can be read again from its record and stays out.
void enter_found_no_slot() {
    if (!g_run || g_run->no_slot.empty()) return;
    std::vector<Value*> entries;
    entries.swap(g_run->no_slot);
    grow_record_cache();
    for (Value* e : entries) enter_record(e);
    for (Value* e : g_run->no_slot)
        if (must_stay(e) || swap_file_array(e)) g_run->left_out = true;
    g_run->no_slot.clear();
}

// The keep list: the record-cache entries that stay, in a block of its own ("ndel buf") that
// starts with room for 512 and grows when a program keeps more (deep recursion keeps a frame
// per level).
class KeepList {
public:
    ~KeepList() {
        if (entries_) far_free("NDB", entries_);
    }
    bool add(Value* e) {
        if (count_ == capacity_ && !grow()) return false;
        entries_[count_++] = e;
        return true;
    }
    size_t size() const { return count_; }
    Value* const* data() const { return entries_; }
    Value* operator[](size_t i) const { return entries_[i]; }

private:
    bool grow() {
        size_t wanted = capacity_ ? capacity_ * 2 : 512;
        auto* more = static_cast<Value**>(far_alloc(wanted * sizeof(Value*), "ndel buf"));
        if (!more) return false;
        if (entries_) {
            std::memcpy(more, entries_, count_ * sizeof(Value*));
            far_free("NDB", entries_);
        }
        entries_ = more;
        capacity_ = wanted;
        return true;
    }
    Value** entries_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

void release_entry(Value* e, const char* caller) {
    if (is_image_entry(e)) free_object(image_of(e));
    else far_free(caller, e);
}

// A walk over a large cache reads one entry after another, each from its own place in memory,
// and would wait for each in turn: the entry some filled slots ahead is asked for early, so the
// reads overlap. Only a hint to the processor; it reads nothing the walk depends on.
class ReadAhead {
public:
    explicit ReadAhead(const Cache& c) : c_(c) {
        for (int k = 0; k < kDistance; ++k) advance();
    }
    // Once for every entry the walk visits.
    void advance() {
        if (next_ < 0) return;
        next_ = next_filled_slot(c_, static_cast<uint32_t>(next_));
        if (next_ < 0) return;
        if (const Value* e = c_.slots[next_]) __builtin_prefetch(e);
        ++next_;
    }

private:
    static constexpr int kDistance = 12;
    const Cache& c_;
    int32_t next_ = 0;
};

// Step 8: every changed object of the record cache is written, in slot order.
void write_back_changed() {
    Cache& rc = record_cache();
    ReadAhead ahead(rc);
    for (int32_t i = next_filled_slot(rc, 0); i >= 0; i = next_filled_slot(rc, static_cast<uint32_t>(i) + 1)) {
        ahead.advance();
        Value* e = cache_entry(rc, static_cast<uint32_t>(i));
        if (!e || e->elem() != 0 || !is_object(e) || !is_image_entry(e)) continue;
        if (image_of(e)->iflags & IF_CHANGED) write_value(e);
    }
}

// The record cache's entries, sorted into those that stay in memory and those released. What
// the refill needs of a kept entry's head is taken here, while the head is at hand: nothing
// the flush does between the two steps changes the head of an entry that stays.
struct Kept {
    Value* entry;
    uint32_t hash;     // its record_hash
    bool text_line;    // the image of a text line
};
struct Sorted {
    std::vector<Kept> kept;
    bool kept_dead = false;   // a kept entry has a long head with datum 0
    std::vector<Value*> released;
};

// One flush at a time: the lists keep their room from one flush to the next.
Sorted& sort_record_cache(bool final) {
    static Sorted out;
    out.kept.clear();
    out.kept_dead = false;
    out.released.clear();
    Cache& rc = record_cache();
    // Nothing here changes the table: its entries are taken in slot order first, and then read,
    // each asked for early some entries ahead.
    static std::vector<Value*> entries;
    entries.clear();
    for_each_filled_slot(rc, [&](uint32_t, Value* e) {
        if (e) entries.push_back(e);
    });
    out.kept.reserve(entries.size());
    constexpr size_t kAhead = 12;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (k + kAhead < entries.size()) __builtin_prefetch(entries[k + kAhead]);
        Value* e = entries[k];
        bool stays = !final && (swap_file_array(e) || must_stay(e));
        if (!stays) {
            out.released.push_back(e);
            continue;
        }
        out.kept.push_back({e, record_hash(e), e->type() == T_TEXT && is_image_entry(e)});
        if (e->len() > 8 && e->datum() == 0) out.kept_dead = true;
    }
    return out;
}

// What memory holds beyond what the flush releases: the images that stay (stack frames,
// memory-only objects, arrays of the swap file, pinned and kept text lines), the Values each job
// keeps (the running frame, the value being returned, the frame and window of a trace stop),
// and the never-written objects that these name by memory link, walked through their elements
// (no record holds them, and the flush does not release them). The walk serves two ends:
//
// - Memory links to objects and long strings that have been written since the link was made.
//   Writing an object gives the holder that had it written the record's reference, but any
//   other holder keeps the link: a local and a member naming one new text, when the stack's
//   writing stores the text; a value being returned while the flush runs; a never-written
//   structure whose member is an object that a stored structure also names. A link to an image
//   the flush releases would name nothing, so the walk gives every such link the record's
//   reference. Until a walk has done so, the images written out of a memory link (the writer
//   lists them) stay in memory, and links to them keep naming them.
//
// - The long string blocks still named by memory links: an object that was never written keeps
//   its strings as links to their blocks (no record holds them), and so do the images that stay
//   in memory. The string cache keeps these blocks, so that a flush does not take away the
//   members and the member names of a live object.
//
// The walk costs as much as memory holds, and while a program holds more than 2,000 blocks that
// no flush can release, the memory check asks for a flush again at every 2,000 new ones. So it
// is made again only once enough is new since the last one: memory-made strings (a quarter of
// those it found in use, at least 256), or objects written out of a memory link (a quarter of
// the images it went through, so that with little held in memory the first flush after any
// walks); or after 64 flushes without one. Until then the flush releases none of the strings,
// and none of the written images: garbage among them goes after the next walk.
class HeldInMemory {
public:
    // Before the record cache is sorted: whether this flush walks. When it does not, the images
    // written out of a memory link stay (FlushRun::awaiting_walk).
    void decide(FlushRun& run) {
        const std::vector<const Value*>& written = writer_state().written_from_links;
        size_t unchecked = 0;
        for_each_filled_slot(string_cache(), [&](uint32_t, const Value* e) {
            if (e && candidate(e) && !marked(e)) ++unchecked;
        });
        bool strings_due = unchecked >= std::max<size_t>(256, found_ / 4);
        bool links_due = !written.empty() && written.size() >= walked_ / 4;
        deferring_ = !strings_due && !links_due && ++deferred_ < kMaxDeferred;
        if (deferring_) run.awaiting_walk.insert(written.begin(), written.end());
    }
    // After the record cache is sorted (the images that stay are the walk's roots).
    void walk_if_due(const std::vector<Kept>& kept) {
        if (deferring_) return;
        walk(kept);
        deferred_ = 0;
        writer_state().written_from_links.clear();
    }
    // Whether a block of the string cache must stay.
    bool holds(const Value* block) const { return candidate(block) && (deferring_ || marked(block)); }

private:
    static bool candidate(const Value* e) { return e->memlink() && e->len() > 8 && !e->pinned_flag(); }
    bool marked(const Value* block) const {
        uint32_t at = handle_position(block->datum());
        return at != 0 && at < strings_.size() && strings_[at] == stamp_;
    }

    void walk(const std::vector<Kept>& kept) {
        if (++stamp_ == 0) {
            images_.assign(images_.size(), 0);
            strings_.assign(strings_.size(), 0);
            stamp_ = 1;
        }
        found_ = 0;
        walked_ = 0;
        for (const Kept& k : kept) {
            Value* e = k.entry;
            if (!is_image_entry(e)) continue;
            Image* im = image_of(e);
            // An unchanged stored array or page names only records and stored strings: writing
            // it gave its links their records.
            bool in_record = e->type() == T_ARRAY && !e->memlink() && e->file() != 0 && !(im->iflags & IF_CHANGED);
            if (!in_record) push(im, block_handle(im));
        }
        for (Job& job : run().jobs) {
            if (!job.exists) continue;
            for (Value* v : {&job.trace_result, &job.stack_top, &job.trace_frame, &job.current_window, &job.trace_window})
                visit(*v);
        }
        while (!todo_.empty()) {
            Image* im = todo_.back();
            todo_.pop_back();
            ++walked_;
            for (int k = 0; k < im->count && im->elements; ++k) {
                visit(im->elements[k].value);
                visit(im->elements[k].label);
            }
            if (im->head.type() == T_TEXT && im->head.memlink()) {
                // A text held in memory: all its lines go with it.
                if (im->first_line) push(im->first_line, im->first_line->head.datum());
                if (im->next_line) push(im->next_line, im->next_line->head.datum());
            }
        }
    }
    // The mark of a handle's position in one of the arrays, grown to the table as needed.
    static uint32_t* mark(std::vector<uint32_t>& marks, uint32_t handle) {
        uint32_t at = handle_position(handle);
        if (at == 0) return nullptr;
        if (at >= marks.size()) marks.resize(handle_positions(), 0);
        return &marks[at];
    }
    void push(Image* im, uint32_t handle) {
        uint32_t* m = mark(images_, handle);
        if (!m || *m == stamp_) return;
        *m = stamp_;
        todo_.push_back(im);
    }
    void visit(Value& v) {
        if (v.len() <= 8 || !v.memlink() || v.datum() == 0) return;
        Value key;
        copy_value(&key, &v);
        if (key.is_object_type() && key.len() > 32) key.set_len(32);
        Value* h = validated_memory_link(&key);
        if (!h) return;
        if (!h->memlink()) {
            // Written since: what it names is found through its record from now on (an image
            // that stays is a root of the walk itself).
            take_written_reference(&v, h);
        } else if (h->is_string_type()) {
            uint32_t* m = mark(strings_, key.datum());
            if (m && *m != stamp_) {
                *m = stamp_;
                ++found_;
            }
        } else {
            push(image_of(h), key.datum());
        }
    }

    // However little is new, every so many flushes walk again, so that garbage kept by the last
    // walk does not stay for good.
    static constexpr int kMaxDeferred = 64;

    std::vector<uint32_t> images_;
    std::vector<uint32_t> strings_;
    uint32_t stamp_ = 0;
    size_t found_ = 0;    // strings the last walk found in use
    size_t walked_ = 0;   // images it went through
    int deferred_ = 0;
    bool deferring_ = false;
    std::vector<Image*> todo_;
};

HeldInMemory& held_in_memory() {
    static HeldInMemory s;
    return s;
}

// Step 10: the string cache keeps only what passes the keep test or is still in use (nothing in
// the final mode).
void empty_string_cache(bool final, const HeldInMemory* in_use) {
    Cache& sc = string_cache();
    // Each slot is emptied as it is visited; no other changes.
    for_each_filled_slot(sc, [&](uint32_t slot, Value* e) {
        if (e && !final && (keep_entry(e) || (in_use && in_use->holds(e)))) return;
        // A block that a record names belongs to the record cache, which releases it.
        if (e && (e->len() < 9 || e->memlink())) far_free("FLS", e);
        cache_empty_slot(sc, slot);
    });
}

// Steps 11 and 12: the record cache is emptied; what must stay goes in again.
void refill_record_cache(Sorted& sorted) {
    Cache& rc = record_cache();
    KeepList kept;
    static std::vector<uint32_t> hashes;   // of the entries the keep list holds
    hashes.clear();
    bool keep_failed = false;
    for (const Kept& k : sorted.kept) {
        Value* e = k.entry;
        if (k.text_line) {
            // Its neighbours are released: the links to them go (they are found again by Value).
            Image* line = image_of(e);
            line->next_line = nullptr;
            if (!(line->iflags & IF_FIRST)) line->first_line = nullptr;
        }
        if (kept.add(e)) hashes.push_back(k.hash);
        else keep_failed = true;   // not released either: it stays where it is
    }
    cache_clear_slots(rc);
    std::vector<Value*>& released = sorted.released;
    std::sort(released.begin(), released.end());
    released.erase(std::unique(released.begin(), released.end()), released.end());
    static std::vector<Image*> images;   // the released images, in the same (address) order
    images.clear();
    for (Value* e : released) {
        if (!is_image_entry(e)) continue;
        images.push_back(image_of(e));
        if (e->type() == T_ARRAY) note_page_let_go(image_of(e));
    }
    unchain_pages(images.data(), images.size());
    for (Value* e : released) release_entry(e, "FLR");
    if (rc.slots) cache_switch(rc, true);
    reenter_records(kept.data(), hashes.data(), kept.size(), !sorted.kept_dead);
    enter_found_no_slot();
    if (keep_failed && g_run) g_run->left_out = true;
    memory_stats().ndel_count = static_cast<uint32_t>(kept.size());
}

bool input_pending() { return ui().pending_input() != 0; }

// Leaves the flush in a sound state whichever way it ends.
class FlushScope {
public:
    FlushScope() {
        set_run_flag(RF_BUSY);
        g_run = &run_;
        writer_state().write_failed = on_write_failed;
        set_cache_full_handler(on_cache_full);
    }
    ~FlushScope() {
        set_cache_full_handler(nullptr);
        writer_state().write_failed = nullptr;
        g_run = nullptr;
        clear_run_flag(RF_FLUSH_WANTED | RF_BUSY);
        // Only now, so that the final flush at shutdown is not refused as busy.
        if (run_.left_out) raise_error(10200);
    }
    FlushScope(const FlushScope&) = delete;
    FlushScope& operator=(const FlushScope&) = delete;

private:
    FlushRun run_;
};

Value* kelp_flush(Value* const* args) {
    int reserve = int_of(args[0]);
    if (reserve <= 0) set_run_flag(RF_FLUSH_WANTED);
    memory_check(reserve);
    return nullptr;
}

}  // namespace

void flush(char mode) {
    ++memory_stats().flushes;
    if (run_flag(RF_BUSY)) {
        if (mode == 'r' || mode == 'i') raise_error(10201);
        return;
    }
    FlushScope scope;
    // A long step that runs no lines lets go the locks kept between operations first.
    release_kept_locks(true);
    bool idle = mode == 'i';
    bool final = mode == 'n';
    bool reload = mode == 'r' || mode == 'i';
    // An idle flush gives way to the user: it stops between phases once input is pending; a
    // flush other than the final one stops there too once a signal ends the run (the shutdown
    // flush that follows writes everything).
    auto stop = [&] { return (idle && input_pending()) || (!final && host::exit_signal()); };

    bool written_stacks = false;
    do {
        SwapHeaderDeferral swap_header;
        if (stop()) break;
        ui().commit_input_field();
        if (!is_null(&run().globals)) write_value(&run().globals);
        if (stop()) break;
        write_stacks(mode);
        written_stacks = true;
        if (stop()) break;
        for (int guard = 0; guard < 65536 && ui().write_out_window(); ++guard) {
        }
        if (stop()) break;
        write_back_changed();
        enter_found_no_slot();
        if (stop()) break;
        cache_switch(record_cache(), false);
        HeldInMemory* held = final ? nullptr : &held_in_memory();
        if (held) held->decide(*g_run);
        Sorted& sorted = sort_record_cache(final);
        if (held) held->walk_if_due(sorted.kept);
        empty_string_cache(final, held);
        refill_record_cache(sorted);
        swap_header.end();
        sync_record_files();
    } while (false);

    if (reload && written_stacks) {
        if (interpreter_link().forget_method_locations) interpreter_link().forget_method_locations(0);
        reload_stacks();
    }
    forget_array_page();
    if (final) {
        reset_memory_only_counter();
        forget_held_in_memory();
        cache_destroy(record_cache(), "RCA");
        cache_destroy(string_cache(), "SCA");
    } else {
        ui().top_window_current();
    }
}

const BuiltinEntry kFlushBuiltins[] = {
    {"kelp", "flush", kelp_flush, 1},
    {nullptr, nullptr, nullptr, 0},
};

void forget_held_in_memory() {
    held_in_memory() = HeldInMemory{};
    writer_state().written_from_links.clear();
}

}  // namespace kelp
