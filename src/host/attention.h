// The attention word: what the layers below the interpreter, the window system and signal
// handlers leave for the interpreter to act on at its next line boundary or inside its waits.
// They never run program code themselves (a host event handler could otherwise start inside a
// record read or a frame being popped); they set a bit here. Reading it is one memory load, so
// the interpreter can ask on every line.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelp::host {

enum AttentionBit : uint32_t {
    ATTN_EVENTS = 0x01,   // the window system holds events to dispatch
    // The interpreter's own reasons to stop at a line boundary, raised and cleared by the
    // interpreter alone: an error waits to be shown, a trace hook wants every line, a bounded
    // run counts its lines. Any other bit (a signal's) ends the run as Kelp:Exit does.
    ATTN_ERROR = 0x100,
    ATTN_TRACE = 0x200,
    ATTN_BUDGET = 0x400,
    ATTN_SIGNAL = 0x02,   // a signal asks the run to end (host/signals.h)
    ATTN_LOCKS = 0x04,    // a record file's lock is kept between operations (store/record_file.h)
};
constexpr uint32_t kInterpreterAttention = ATTN_ERROR | ATTN_TRACE | ATTN_BUDGET;

// A lock-free word, so that a signal handler may set a bit of it.
inline std::atomic<uint32_t> g_attention{0};

inline uint32_t attention() { return g_attention.load(std::memory_order_relaxed); }
inline void raise_attention(uint32_t bits) { g_attention.fetch_or(bits, std::memory_order_relaxed); }
inline void clear_attention(uint32_t bits) { g_attention.fetch_and(~bits, std::memory_order_relaxed); }

}  // namespace kelp::host
