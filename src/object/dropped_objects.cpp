// Freeing the memory-only objects that programs let go of (see dropped_objects.h).
#include "object/dropped_objects.h"

#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/run_state.h"
#include "base/ui_port.h"
#include "object/array.h"
#include "object/caches.h"
#include "object/frames.h"
#include "object/global_variables.h"
#include "object/structure.h"

namespace kelp {

namespace {

// The handles of the blocks the noted objects live in (a handle of a block freed since resolves
// to nothing, so a stale note is harmless).
std::vector<uint32_t> g_noted;
// Collection waits for this many notes: at least kFirstCollection, and twice as many as the
// last pass marked.
constexpr size_t kFirstCollection = 256;
size_t g_threshold = kFirstCollection;
int g_holding = 0;
size_t g_freed = 0;

// The image a Value names by memory link (a whole object or one of its elements), or none.
Image* linked_image(const Value& v) {
    if (!v.memlink() || v.len() < 32 || v.datum() == 0) return nullptr;
    uint8_t t = v.type();
    if (t != T_STRUCT && t != T_ARRAY && t != T_TEXT) return nullptr;
    void* block = handle_block(v.datum());
    return block ? image_of(static_cast<Value*>(block)) : nullptr;
}

// What collection may free: a structure New made or a small array a subscript made, never
// written (its head is still its own memory link), not pinned, not a frame, without pages.
bool collectable(const Image* im) {
    const Value& h = im->head;
    if (!(h.tf() & F_HEAD) || !h.memlink() || h.pinned_flag() || (im->iflags & IF_FRAME)) return false;
    const char* tag = block_tag(im);
    if (!tag) return false;
    if (h.type() == T_STRUCT) return std::strcmp(tag, "New") == 0;
    if (h.type() == T_ARRAY)
        return std::strcmp(tag, "Array Alloc") == 0 && !array_is_large(im) && !array_is_page(im) && !im->next_line;
    return false;
}

// The marking pass: every structure and array image reachable from the roots.
class Marker {
public:
    void root(const Value* v) {
        if (!v || v->len() < 32) return;
        if (Image* im = linked_image(*v)) {
            push(im);
            return;
        }
        // A stored object's image is a root of its own (every record-cache image is one).
    }
    void root_image(Image* im) {
        if (im) push(im);
    }
    // Marks everything reachable from what was pushed.
    void run() {
        while (!todo_.empty()) {
            Image* im = todo_.back();
            todo_.pop_back();
            if (!im->elements) continue;
            for (int k = 0; k < im->count; ++k) {
                const Value& v = im->elements[k].value;
                if (v.len() < 32 || !v.memlink()) continue;
                if (Image* next = linked_image(v)) push(next);
            }
            // The pages of a large array in memory hang on its chain.
            if (im->head.type() == T_ARRAY && !array_is_page(im))
                for (Image* page = im->next_line; page; page = page->next_line) push(page);
        }
    }
    bool marked(const Image* im) const { return im->iflags & IF_COLLECT_MARK; }
    size_t count() const { return seen_.size(); }
    // The marks taken away again.
    ~Marker() {
        for (Image* im : seen_) im->iflags &= static_cast<uint16_t>(~IF_COLLECT_MARK);
    }

private:
    void push(Image* im) {
        // (Texts hold words, never object references.)
        if (im->head.type() == T_TEXT || (im->iflags & IF_COLLECT_MARK)) return;
        im->iflags |= IF_COLLECT_MARK;
        seen_.push_back(im);
        todo_.push_back(im);
    }
    std::vector<Image*> seen_;
    std::vector<Image*> todo_;
};

void mark_roots(Marker& m) {
    RunState& rs = run();
    if (rs.running()) m.root(global_structure());
    for (int job = 0; job < 2; ++job) {
        Job& j = rs.jobs[job];
        if (!j.exists) continue;
        // The running frame reaches its callers through their "from" elements.
        m.root_image(stack_top_frame(job));
        m.root(&j.stack_top);
        m.root(&j.trace_frame);
        m.root(&j.trace_result);
        for (int w = 0; w < j.window_count; ++w) {
            m.root(ui().window_structure(job, w));
            m.root(ui().window_text(job, w));
        }
    }
    // Stored images may have been given memory links since they were loaded; they are found
    // again through their records, so whatever they hold stays.
    for_each_filled_slot(record_cache(), [&](uint32_t, Value* e) {
        if (!e || !(e->tf() & F_HEAD) || e->datum() == 0) return;
        uint8_t t = e->type();
        if (t == T_STRUCT || t == T_ARRAY) m.root_image(image_of(e));
    });
}

// Gathers g and the collectable objects only it reaches (none of them marked) into `out`, each
// marked as garbage. (What `out` gained is the work left: each object gathered is looked into
// once, in the order it came.)
void gather_garbage(Image* g, const Marker& m, std::vector<Image*>& out) {
    g->iflags |= IF_COLLECT_GARBAGE;
    size_t at = out.size();
    out.push_back(g);
    for (; at < out.size(); ++at) {
        Image* im = out[at];
        if (!im->elements) continue;
        for (int k = 0; k < im->count; ++k) {
            Image* next = linked_image(im->elements[k].value);
            if (!next || m.marked(next) || (next->iflags & IF_COLLECT_GARBAGE) || !collectable(next)) continue;
            next->iflags |= IF_COLLECT_GARBAGE;
            out.push_back(next);
        }
    }
}

}  // namespace

void note_dropped_object(const Value* v) {
    if (!v || v->len() < 32 || !v->memlink() || v->datum() == 0) return;
    uint8_t t = v->type();
    if (t != T_STRUCT && t != T_ARRAY) return;
    g_noted.push_back(v->datum());
}

void collect_dropped_objects() {
    if (g_noted.size() < g_threshold || g_holding > 0) return;
    RunState& rs = run();
    // Not while a flush or a deletion works on the images, nor outside a run.
    if (!rs.running() || (rs.flags & (RF_BUSY | RF_NO_MEMCHECK | RF_STACKS))) return;
    std::vector<Image*> garbage;
    garbage.reserve(g_noted.size());
    size_t marked = 0;
    {
        Marker m;
        mark_roots(m);
        m.run();
        for (uint32_t handle : g_noted) {
            void* block = handle_block(handle);
            if (!block) continue;
            Image* im = image_of(static_cast<Value*>(block));
            if (m.marked(im) || (im->iflags & IF_COLLECT_GARBAGE) || !collectable(im)) continue;
            gather_garbage(im, m, garbage);
        }
        marked = m.count();
    }
    g_noted.clear();
    g_threshold = marked * 2 > kFirstCollection ? marked * 2 : kFirstCollection;
    // Nothing reaches these: their elements go with them (what those name that is not freed
    // here stays, as when the objects were never freed).
    for (Image* im : garbage) {
        drop_contents(im);
        free_object(im);
        ++g_freed;
    }
}

HoldingObjects::HoldingObjects() { ++g_holding; }
HoldingObjects::~HoldingObjects() { --g_holding; }

size_t dropped_objects_waiting() { return g_noted.size(); }
size_t dropped_objects_freed() { return g_freed; }

void forget_dropped_objects() {
    g_noted.clear();
    g_threshold = kFirstCollection;
    g_holding = 0;
}

}  // namespace kelp
