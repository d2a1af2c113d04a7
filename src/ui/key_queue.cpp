#include "ui/key_queue.h"

#include <cstring>

#include "base/memory.h"

namespace kelp {

namespace {

constexpr const char* kTag = "KKB";
constexpr uint32_t kGrowth = 1024;

// The queue's block: a ring of `capacity` keys, `count` of them from `head` on.
struct QueueBlock {
    uint32_t capacity;
    uint32_t head;
    uint32_t count;
};

uint32_t g_handle = 0;
QueuedKey g_pending;
bool g_has_pending = false;
uint16_t g_last = 0;
QueuedKey g_taken;
bool g_guard = false;

QueuedKey* entries(QueueBlock* b) { return reinterpret_cast<QueuedKey*>(b + 1); }

// The queue's block, when its handle still names it (a handle may outlive a reset of the whole
// allocator, which issues its numbers anew: the block it names must be a queue).
QueueBlock* block() {
    void* b = g_handle ? handle_block(g_handle) : nullptr;
    const char* tag = b ? block_tag(b) : nullptr;
    if (!tag || (tag != kTag && std::strcmp(tag, kTag) != 0)) {
        g_handle = 0;
        return nullptr;
    }
    return static_cast<QueueBlock*>(b);
}

QueueBlock* allocate(uint32_t capacity) {
    auto* b = static_cast<QueueBlock*>(far_alloc(sizeof(QueueBlock) + capacity * sizeof(QueuedKey), kTag));
    if (!b) return nullptr;
    b->capacity = capacity;
    b->head = 0;
    b->count = 0;
    return b;
}

// A block with room for one more key: the queue grows by 1024 keys when full. None when memory
// failed (the key is then lost).
QueueBlock* room() {
    QueueBlock* b = block();
    if (b && b->count < b->capacity) return b;
    QueueBlock* grown = allocate((b ? b->capacity : 0) + kGrowth);
    if (!grown) return nullptr;
    if (b) {
        for (uint32_t i = 0; i < b->count; ++i) entries(grown)[i] = entries(b)[(b->head + i) % b->capacity];
        grown->count = b->count;
        far_free(kTag, b);
    }
    g_handle = block_handle(grown);
    return grown;
}

QueuedKey plain(uint16_t code) {
    QueuedKey k;
    k.code = code;
    return k;
}

}  // namespace

void queue_key(uint16_t code) { queue_key(plain(code)); }

void queue_key(const QueuedKey& key) {
    if (!key.code) return;
    g_guard = true;
    if (QueueBlock* b = room()) {
        entries(b)[(b->head + b->count) % b->capacity] = key;
        ++b->count;
        g_last = key.code;
    }
    g_guard = false;
}

void queue_key_front(uint16_t code) {
    if (!code) return;
    g_guard = true;
    if (QueueBlock* b = room()) {
        b->head = (b->head + b->capacity - 1) % b->capacity;
        entries(b)[b->head] = plain(code);
        ++b->count;
    }
    g_guard = false;
}

void set_pending_key(uint16_t code) { set_pending_key(plain(code)); }

void set_pending_key(const QueuedKey& key) {
    g_pending = key;
    g_has_pending = key.code != 0;
    if (key.code) g_last = key.code;
}

bool has_pending_key() { return g_has_pending; }

bool key_available() {
    if (g_guard) return false;
    if (g_has_pending) return true;
    QueueBlock* b = block();
    return b && b->count > 0;
}

uint16_t peek_key(QueuedKey* key) {
    if (g_guard) return 0;
    const QueuedKey* next = nullptr;
    if (g_has_pending) {
        next = &g_pending;
    } else if (QueueBlock* b = block(); b && b->count > 0) {
        next = &entries(b)[b->head];
    }
    if (!next) return 0;
    if (key) *key = *next;
    return next->code;
}

uint16_t take_key() {
    if (g_guard) return 0;
    if (g_has_pending) {
        g_taken = g_pending;
        g_has_pending = false;
        g_pending = QueuedKey{};
        return g_taken.code;
    }
    QueueBlock* b = block();
    if (!b || b->count == 0) return 0;
    g_taken = entries(b)[b->head];
    b->head = (b->head + 1) % b->capacity;
    --b->count;
    return g_taken.code;
}

const QueuedKey& last_taken_key() { return g_taken; }

void clear_keys() {
    if (QueueBlock* b = block()) {
        b->head = 0;
        b->count = 0;
    }
    g_pending = QueuedKey{};
    g_has_pending = false;
}

uint16_t last_queued_key() { return g_last; }

size_t queued_key_count() {
    QueueBlock* b = block();
    return (b ? b->count : 0) + (g_has_pending ? 1 : 0);
}

}  // namespace kelp
