/*
 * Shows a command's message before it runs and holds the screen afterwards until a key comes. The
 * record returned by show_command_message carries the window and its former line, and
 * take_back_command_message needs that same record to restore them.
 */
#include "ui/command_messages.h"

#include "host/console.h"
#include "ui/host_window.h"
#include "ui/key_queue.h"
#include "ui/platform/platform.h"
#include "ui/text_window.h"
#include "ui/waits.h"
#include "ui/window_output.h"
#include "ui/window_settings.h"
#include "ui/window_ui.h"

namespace kelp {

namespace {

void to_mirror(const char* text) {
    UiPort* mirror = window_ui().text_mirror();
    if (!mirror) return;
    mirror->write_text(text);
    mirror->new_line();
    host::console_flush();
}

}  // namespace

CommandMessage show_command_message(const std::string& text) {
    CommandMessage shown;
    if (text.empty()) return shown;
    if (TextWindow* w = current_window()) {
        shown.window = w;
        shown.before = show_window_message(*w, text);
    }
    to_mirror(text.c_str());
    return shown;
}

void take_back_command_message(const CommandMessage& shown) {
    // The stored pointer is compared with the current window before it is followed, because that
    // window may have closed during the command; an empty record changes nothing.
    if (shown.window && current_window() == shown.window) show_window_message(*shown.window, shown.before);
}

void pause_after_command() {
    host::console_flush();
    if (platform::has_host() && platform::host().pause_on_child_screen(kCommandPausePrompt)) return;
    TextWindow* w = current_window();
    if (!w) {
        to_mirror(kCommandPausePrompt);
        wait_for_key();
        return;
    }
    // Output still waiting is drawn first, so that the user sees it during the pause.
    draw_written(*w);
    w->host.paused = true;
    draw_message_line(w->host, true);
    if (wait_timed(0)) take_key();
    // The window may have gone meanwhile (an idle method may close it).
    if (current_window() == w) {
        w->host.paused = false;
        draw_message_line(w->host, true);
        update_caret(w->host);
    }
}

}  // namespace kelp
