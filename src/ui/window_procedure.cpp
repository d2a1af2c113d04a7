/*
 * Answers the window system's events for the host windows, measuring them against the current
 * window. Minimising hides or minimises the windows and marks them, and the marks later tell a
 * return from the icon from an ordinary size or activate event. Focus that strays is led back to
 * the current window, and a request to close becomes a queued key.
 */
#include "ui/window_procedure.h"

#include "base/config.h"
#include "ui/host_window.h"
#include "ui/item_loop.h"
#include "ui/key_input.h"
#include "ui/menus.h"

namespace kelp {

namespace {

bool g_compact = false;
bool g_sizing = false;   // keeps minimise and restore from nesting

platform::Platform& host() { return platform::host(); }

bool any_marked() {
    for (HostWindow* w : host_windows())
        if (w->minimise_marks) return true;
    return false;
}

// The whole application is minimised: every other window hidden, the current one minimised,
// each marked.
void minimise_all() {
    // An event that arrives while the loop shows windows returns here, so the marks are not undone
    // halfway.
    if (g_sizing) return;
    g_sizing = true;
    HostWindow* current = current_host_window();
    for (HostWindow* w : host_windows()) {
        if (!w->handle) continue;
        if (w == current) {
            host().show_window(w->handle, platform::ShowCommand::Minimise);
            w->minimise_marks = MARK_MINIMISED;
        } else {
            host().show_window(w->handle, platform::ShowCommand::Hide);
            w->minimise_marks = MARK_HIDDEN;
        }
    }
    g_sizing = false;
}

void restore_all() {
    if (g_sizing) return;
    g_sizing = true;
    for (HostWindow* w : host_windows()) {
        if (!w->minimise_marks || !w->handle) continue;
        host().show_window(w->handle, platform::ShowCommand::Restore);
        w->minimise_marks = 0;
    }
    // Activation comes last, so the current window is the one made active whatever order the
    // restores ran in.
    if (HostWindow* current = current_host_window())
        if (current->handle) host().activate_window(current->handle);
    g_sizing = false;
}

void activate_current() {
    if (HostWindow* current = current_host_window())
        if (current->handle) host().activate_window(current->handle);
}

}  // namespace

// Reading the request clears it, so several compacting events before a call count as one.
bool take_compact_request() {
    bool was = g_compact;
    g_compact = false;
    return was;
}

void window_procedure(const platform::Event& ev) {
    using platform::EventKind;
    HostWindow* current = current_host_window();
    bool is_current = current && current->handle == ev.window;
    switch (ev.kind) {
    case EventKind::Create:
        grid_metrics();
        if (current) set_class_background(type_colour(current->type, CLR_NORMAL));
        return;
    case EventKind::Destroy: return;
    case EventKind::Size:
        if (ev.size == platform::SIZE_MINIMISED) {
            minimise_all();
        } else if (ev.size == platform::SIZE_MAXIMISED) {
            // Windows keep their size: a restore undoes it.
            platform::Event restore = ev;
            // The copy changes the size alone and is posted, so it comes back as a Size event of
            // its own and restores windows if any are marked.
            restore.size = platform::SIZE_RESTORED;
            host().post(restore);
        } else if (any_marked()) {
            restore_all();
        }
        return;
    case EventKind::Activate:
        if (is_current && any_marked()) restore_all();
        else if (is_current) activate_current();
        return;
    case EventKind::SetFocus:
        if (!is_current) {
            // Focus that went to another window is handed back: the posted Activate names the
            // current window and reaches the case above as a separate event.
            if (current) {
                platform::Event activate;
                activate.kind = EventKind::Activate;
                activate.window = current->handle;
                host().post(activate);
            }
            return;
        }
        focus_gained();
        return;
    case EventKind::KillFocus: focus_lost(); return;
    case EventKind::Paint: {
        HostWindow* w = host_window_of(ev.window);
        if (!w || !w->shown || w->minimise_marks) return;
        // The cells can be empty here, and they must be back before repaint reads them.
        if (w->chars.empty() && w->bring_back) w->bring_back(*w);
        // The event's rows include the menu, the cells' rows do not: with 2 menu rows, event row 5
        // is cell row 3. The start can be negative, so repaint has to bound the area.
        repaint(*w, ev.row - w->menu_rows, ev.col, ev.rows + 2, ev.cols + 2);
        return;
    }
    case EventKind::Close:
    case EventKind::Quit: {
        // The program decides what a close means: the first window asks to end, later ones to
        // go back.
        bool first = !current || current == host_windows().front();
        // A key is queued, so the program can answer the close as it answers that key typed.
        queue_key(first ? kAltXCode : kEscCode);
        return;
    }
    case EventKind::QueryOpen:
        if (!is_current) activate_current();
        else restore_all();
        return;
    case EventKind::Compacting: g_compact = true; return;
    case EventKind::ControlClicked: control_clicked(ev.window, ev.id); return;
    case EventKind::MenuCommand:
        // The entry's action runs at the next wait (not inside the window system's dispatch);
        // the current window keeps the keyboard.
        post_menu_command(ev.window, ev.id);
        activate_current();
        return;
    case EventKind::KeyDown:
    case EventKind::KeyUp:
    case EventKind::Char:
    case EventKind::ButtonDown:
    case EventKind::ButtonUp:
    case EventKind::DoubleClick:
        if (!translate_input(ev)) host().default_handling(ev);
        return;
    default: host().default_handling(ev); return;
    }
}

}  // namespace kelp
