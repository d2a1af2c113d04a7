// The key queue: the key codes (16 bits: the key in bits 0-11, shift 13, alt 14, ctrl 15) that
// the window procedure queues from the platform's key and mouse events, waiting for the
// interpreter to take them; one pending code outside the queue is served first (ctrl-break
// overtakes the queue there, a held mouse button repeats there). A guard keeps a take or peek
// from seeing a half-moved queue.
//
// A mouse code travels with the cell it happened on and the time it happened, so that the cell
// the program is told is the click's, however late the code is taken.
//
// The queue is a block of the tagged allocator ("KKB") that grows by 1024 codes when full; it
// is found through its block handle, so a queue whose memory went (a test's reset) is simply
// empty again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp {

enum KeyBits : uint16_t { KEY_SHIFT_BIT = 0x2000, KEY_ALT_BIT = 0x4000, KEY_CTRL_BIT = 0x8000 };
constexpr uint16_t kKeyPart = 0x0FFF;
constexpr uint16_t kAltXCode = 645;        // alt_x_key
constexpr uint16_t kEscCode = 27;          // esc_key
constexpr uint16_t kCtrlAtCode = 603;      // ctrl + at sign
constexpr uint16_t kCtrlBreakCode = 813;
constexpr uint16_t kControlUsedCode = 814; // windows_command
constexpr uint16_t kFirstMouseCode = 800;  // left, right, centre button; 803-805 their double clicks
constexpr uint16_t kLastMouseCode = 805;

inline bool is_mouse_code(uint16_t code) { return code >= kFirstMouseCode && code <= kLastMouseCode; }

struct QueuedKey {
    uint16_t code = 0;
    bool has_cell = false;      // a mouse code that knows where it happened
    int16_t row = 0, col = 0;   // 1-based cell of the window's client area (outside: below 1 or past it)
    uint32_t time_cs = 0;       // when it happened (the host clock)
};

// At the end, or (a control was clicked) at the front.
void queue_key(uint16_t code);
void queue_key(const QueuedKey& key);
void queue_key_front(uint16_t code);
// The pending code, served before the queue.
void set_pending_key(uint16_t code);
void set_pending_key(const QueuedKey& key);
bool has_pending_key();
// Whether a code is there to take (the pending one or the queue's first); none while the guard
// is set.
bool key_available();
// The next code without taking it, or 0; *key receives it with its cell when given.
uint16_t peek_key(QueuedKey* key = nullptr);
// Takes the next code, or 0 when there is none; it becomes last_taken_key().
uint16_t take_key();
// The code taken last, with the cell and time it was queued with.
const QueuedKey& last_taken_key();
// Empties the queue and forgets the pending code.
void clear_keys();
uint16_t last_queued_key();
size_t queued_key_count();

}  // namespace kelp
