// The key queue: the key codes (16 bits: the key in bits 0-11, shift 13, alt 14, ctrl 15) that
// the window procedure queues from the platform's key and mouse events, waiting for the
// interpreter to take them; one pending code outside the queue is served first (ctrl-break
// overtakes the queue there). A guard keeps a take or peek from seeing a half-moved queue.
#pragma once

#include <cstdint>

#include "ui/platform/platform.h"

namespace kelp {

enum KeyBits : uint16_t { KEY_SHIFT_BIT = 0x2000, KEY_ALT_BIT = 0x4000, KEY_CTRL_BIT = 0x8000 };
constexpr uint16_t kAltXCode = 645;        // alt_x_key
constexpr uint16_t kEscCode = 27;          // esc_key
constexpr uint16_t kCtrlBreakCode = 813;
constexpr uint16_t kControlUsedCode = 814; // windows_command

void queue_key(uint16_t code);
void queue_key_front(uint16_t code);
void set_pending_key(uint16_t code);
// Whether a code is there to take (the pending one or the queue's first).
bool key_available();
// The next code without taking it, or 0.
uint16_t peek_key();
// Takes the next code, or 0 when there is none.
uint16_t take_key();
// Empties the queue and forgets the pending code.
void clear_keys();
uint16_t last_queued_key();

// Turns a key or mouse event of the window system into codes in the queue; false when the key
// is not one it takes (the window system's default handling then sees it).
bool translate_input(const platform::Event& ev);

}  // namespace kelp
