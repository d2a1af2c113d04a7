// Output into the current text window: the entry points that Str:Put, Str:PutLine, Kelp:Say and
// Kelp:Show write through. Text windows connect themselves here; until they do, the hooks are
// empty and the text is written nowhere (as with no window open), never to standard output.
#pragma once

namespace kelp {

struct WindowOutputHooks {
    // Writes the text at the cursor of the current window.
    void (*write_text)(const char* text) = nullptr;
    // Ends the cursor line of the current window.
    void (*new_line)() = nullptr;
};
WindowOutputHooks& window_output_hooks();

// Through the hooks; nothing happens while they are empty.
void window_write(const char* text);
void window_new_line();

}  // namespace kelp
