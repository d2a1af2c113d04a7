// The desktop's input: what lies under a desktop cell, where keys and mouse presses go, menu
// mode, double clicks, and what happens to events the window procedure leaves.
#include <algorithm>

#include "ui/platform/desktop.h"

namespace kelp::platform {

// Tests the layers in the order they cover each other: message box, open menus, icons, then
// windows. While a box is up the search ends there, so a press beside its buttons finds nothing,
// whatever lies below. h.row and h.col are counted within the part found, not on the screen.
Desktop::Hit Desktop::hit(int row, int col) const {
    Hit h;
    if (box_) {
        int top = 0, left = 0, rows = 0, cols = 0;
        box_geometry(&top, &left, &rows, &cols);
        // The buttons sit on the row above the bottom border, where compose_box draws them: a box
        // with top 8 and 6 rows has them on row 12.
        if (row == top + rows - 2) {
            std::vector<std::pair<int, int>> spans = box_button_spans(left, cols);
            for (size_t i = 0; i < spans.size(); ++i)
                if (col >= spans[i].first && col < spans[i].second) {
                    h.part = Hit::BoxButton;
                    h.col = static_cast<int>(i);
                    return h;
                }
        }
        return h;
    }
    // Innermost menu first, because a submenu is drawn over the right border of its parent and
    // must win there.
    for (int level = static_cast<int>(open_menus_.size()) - 1; level >= 0; --level) {
        const OpenMenu& om = open_menus_[level];
        const Menu* m = find_menu(om.menu);
        if (!m) continue;
        int rows = 0, cols = 0;
        menu_box_size(*m, &rows, &cols);
        // Only the inside of the menu box counts. A cell on its border falls through to the icons
        // and windows. The first entry is on om.row + 1, hence the extra 1 taken off h.row.
        if (row > om.row && row < om.row + rows - 1 && col > om.col && col < om.col + cols - 1) {
            h.part = Hit::MenuEntry;
            h.level = level;
            h.row = row - om.row - 1;
            h.window = om.window;
            return h;
        }
    }
    if (row == rows() - 1) {
        int c = 0;
        for (const Window& w : windows_) {
            if (!w.minimised || !w.visible) continue;
            // At most 16 characters of the title plus two cells, then a gap of one: an icon titled
            // "Notes" takes columns 0 to 6 and the next starts at 8.
            int width = static_cast<int>(w.desc.title.substr(0, 16).size()) + 2;
            if (col >= c && col < c + width) {
                h.part = Hit::Icon;
                h.window = w.id;
                return h;
            }
            c += width + 1;
        }
    }
    // Windows later in the list lie in front, so the search runs backwards and stops at the first
    // one that contains the cell.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        const Window& w = *it;
        if (!visible(w)) continue;
        const WindowDesc& d = w.desc;
        int top = kTop + d.row, left = kLeft + d.col;
        // The edges here are inclusive. A framed window has its border one cell outside the text:
        // with top 5 and 10 rows the text ends on row 14 and the border is row 15. Without a frame
        // the last text row is itself the edge.
        int ft = frame_top(w), bottom = top + d.rows - (d.frame == FrameStyle::None ? 1 : 0);
        int lft = left - (d.frame == FrameStyle::None ? 0 : 1), rgt = left + d.cols - (d.frame == FrameStyle::None ? 1 : 0);
        if (row < ft || row > bottom || col < lft || col > rgt) continue;
        h.window = w.id;
        if (row >= top && row < top + d.rows && col >= left && col < left + d.cols) {
            h.row = row - top;
            h.col = col - left;
            for (const Control& c : controls_) {
                if (c.window != w.id) continue;
                // A control with no width of its own takes its label plus four cells, so "OK" can
                // be hit over 6 columns.
                int width = c.desc.width > 0 ? c.desc.width : static_cast<int>(menu_label_text(c.desc.label).size()) + 4;
                if (h.row == c.desc.row && h.col >= c.desc.col && h.col < c.desc.col + width) {
                    h.part = Hit::ControlHit;
                    h.control = c.id;
                    return h;
                }
            }
            h.part = Hit::Text;
            return h;
        }
        // The close box is at the first text column of the caption and the minimise box at the
        // last. A window too narrow for them (under 3 and 6 columns) gives a plain caption hit
        // there.
        if (d.caption && row == caption_row(w)) {
            if (d.close_box && d.cols >= 3 && col == left) h.part = Hit::CloseBox;
            else if (d.frame == FrameStyle::Sizing && d.cols >= 6 && col == left + d.cols - 1) h.part = Hit::MinimiseBox;
            else h.part = Hit::Caption;
            return h;
        }
        if (d.menu && row == menu_bar_row(w)) {
            std::vector<std::pair<int, int>> spans = menu_bar_spans(w);
            // The spans are screen columns and are not cut at the window's edge, so an entry that
            // starts beyond the right edge is ruled out here. The bar's empty stretch ends up as
            // Frame.
            for (size_t i = 0; i < spans.size(); ++i)
                if (col >= spans[i].first && col < spans[i].second && spans[i].first < left + d.cols) {
                    h.part = Hit::MenuBar;
                    h.col = static_cast<int>(i);
                    return h;
                }
        }
        h.part = Hit::Frame;
        return h;
    }
    return h;
}

// ---- keys -------------------------------------------------------------------------------------

void Desktop::key(Event ev) {
    // A key press used by the box or a menu sets swallow_char_, so that the character it produces
    // is not taken as a second input, by the window for example.
    if (ev.kind == EventKind::Char && swallow_char_) {
        swallow_char_ = false;
        return;
    }
    // Some keys produce no character. Clearing the flag at each new key press keeps an old one
    // from eating a later character.
    if (ev.kind == EventKind::KeyDown) swallow_char_ = false;
    if (box_) {
        // box_key returns false for a key it has no use for. Its character is then let through and
        // can still pick a button by its letter.
        if (box_key(ev) && ev.kind == EventKind::KeyDown) swallow_char_ = true;
        return;
    }
    if (!open_menus_.empty()) {
        menu_key(ev);
        return;
    }
    ev.window = active_;
    post(ev);
}

// Works on the innermost open menu, so open_menus_ must not be empty. om refers into that list:
// once a case has popped, cleared or refilled it, om must not be used again.
void Desktop::menu_key(const Event& ev) {
    int level = static_cast<int>(open_menus_.size()) - 1;
    OpenMenu& om = open_menus_[level];
    const Menu* m = find_menu(om.menu);
    int n = m ? static_cast<int>(m->items.size()) : 0;
    auto step = [&](int dir) {
        for (int k = 1; k <= n; ++k) {
            // Looks at up to n entries, wrapping at the ends and passing over separators and
            // disabled ones. The n * 4 keeps the dividend from going negative. With 5 entries and
            // none selected, up gives (0 - 1 + 20) % 5 = 4, the last entry, and down gives 0.
            int i = ((om.selected < 0 ? (dir > 0 ? -1 : 0) : om.selected) + dir * k + n * 4) % n;
            if (!m->items[i].label.empty() && !m->items[i].disabled) {
                om.selected = i;
                return;
            }
        }
    };
    auto bar_step = [&](int dir) {
        const OpenMenu& first = open_menus_.front();
        const Window* w = find(first.window);
        const Menu* bar = w ? find_menu(w->desc.menu) : nullptr;
        if (first.bar_index < 0 || !bar || bar->items.empty()) return false;
        int count = static_cast<int>(bar->items.size());
        // The new index is worked out before open_bar_menu clears the list that first refers into.
        // Adding count lets a step left from 0 wrap: (0 - 1 + 4) % 4 = 3.
        open_bar_menu(*w, (first.bar_index + dir + count) % count);
        return true;
    };
    if (ev.kind == EventKind::KeyDown) {
        // Set for every key press and taken back in the default case, the one place where the
        // character is still wanted.
        swallow_char_ = true;
        switch (ev.vkey) {
        case KEY_ESCAPE:
            // Steps back one submenu at a time; only the outermost level leaves menu mode.
            if (open_menus_.size() > 1) open_menus_.pop_back();
            else close_menus();
            break;
        case KEY_UP:
            if (n) step(-1);
            break;
        case KEY_DOWN:
            if (n) step(1);
            break;
        case KEY_LEFT:
            if (open_menus_.size() > 1) open_menus_.pop_back();
            else bar_step(-1);
            break;
        case KEY_RIGHT:
            if (m && om.selected >= 0 && m->items[om.selected].submenu) choose(level, om.selected);
            else bar_step(1);
            break;
        case KEY_RETURN:
            if (om.selected >= 0) choose(level, om.selected);
            break;
        case KEY_ALT:
        case KEY_F1 + 9:   // F10 leaves menu mode as it entered it
            close_menus();
            break;
        default:
            // Alt+letter moves to that entry of the menu bar.
            if ((ev.mods & MOD_ALT) && ev.vkey >= 'A' && ev.vkey <= 'Z') {
                WindowId w = open_menus_.front().window;
                open_menu_by_mnemonic(w, static_cast<uint8_t>(ev.vkey));
            } else {
                swallow_char_ = false;   // the character may be a mnemonic
            }
            break;
        }
        ++generation_;
        return;
    }
    if (ev.kind == EventKind::Char && m) {
        uint8_t c = ev.oem_char;
        // Folds to a capital before comparing, so 'f' (102 - 32 = 70) and 'F' pick the same entry.
        // The first match ends the search even if it is disabled, in which case choose does
        // nothing.
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
        for (int i = 0; i < n; ++i) {
            uint8_t mn = 0;
            menu_label_text(m->items[i].label, &mn);
            if (mn && mn == c) {
                choose(level, i);
                return;
            }
        }
    }
}

void Desktop::default_handling(const Event& ev) {
    if (ev.kind == EventKind::KeyDown) {
        // Alt+F4 only posts a Close event, so the window procedure still decides what becomes of
        // the window. An event that names no window is taken to mean the active one.
        if (ev.vkey == KEY_F1 + 3 && (ev.mods & MOD_ALT)) {
            Event close;
            close.kind = EventKind::Close;
            close.window = ev.window ? ev.window : active_;
            if (close.window) post(close);
            return;
        }
        // Plain F10 enters menu mode at the first entry of the bar. With Alt, Ctrl or Shift held
        // it does nothing.
        if (ev.vkey == KEY_F1 + 9 && !(ev.mods & (MOD_ALT | MOD_CTRL | MOD_SHIFT))) {
            const Window* w = find(ev.window ? ev.window : active_);
            if (w && find_menu(w->desc.menu)) {
                open_bar_menu(*w, 0);
                swallow_char_ = true;
            }
        }
        return;
    }
    if (ev.kind == EventKind::Char && (ev.mods & MOD_ALT)) open_menu_by_mnemonic(ev.window ? ev.window : active_, ev.oem_char);
}

// ---- the mouse --------------------------------------------------------------------------------

void Desktop::mouse(MouseAction a, int button, int row, int col, uint8_t mods) {
    // Recorded before anything else, for drags too, which have no other effect here.
    pointer_row_ = row;
    pointer_col_ = col;
    if (a == MouseAction::Drag) return;
    Hit h = hit(row, col);
    // The box takes all presses and releases. A press on a button only stores the answer; the box
    // stays up until message_box_answer collects it.
    if (box_) {
        if (a == MouseAction::Press && h.part == Hit::BoxButton) {
            box_->answer = box_->buttons[h.col];
            ++generation_;
        }
        return;
    }
    WindowId target = capture_ ? capture_ : h.window;
    if (a == MouseAction::Release) {
        // Any release lets go of every pressed control, wherever the pointer has moved since the
        // press.
        for (Control& c : controls_)
            if (c.pressed) {
                c.pressed = false;
                ++generation_;
            }
        // Without a capture, a release reaches a window only over its text. With one, the holder
        // gets it wherever it happens.
        if (!target || (h.part != Hit::Text && !capture_)) return;
        Event ev;
        ev.kind = EventKind::ButtonUp;
        ev.window = target;
        ev.button = static_cast<uint8_t>(button);
        ev.mods = mods;
        int r = 0, c = 0;
        if (pointer_cell(target, &r, &c)) {
            ev.row = r;
            ev.col = c;
        }
        post(ev);
        return;
    }
    // A press.
    if (!open_menus_.empty()) {
        if (h.part == Hit::MenuEntry) {
            choose(h.level, h.row);
            return;
        }
        // Worked out before close_menus, which ends the open menus it looks at. A press on the
        // same window's bar goes on to open the entry under it; any other press outside is used up
        // by closing the menus.
        bool same_bar = h.part == Hit::MenuBar && h.window == open_menus_.front().window;
        close_menus();
        if (!same_bar) return;
    }
    // A window holding the mouse is given a press anywhere outside it, at its own cell counted
    // on past its edges (a pop-up menu closes on it).
    if (capture_ && h.window != capture_ && exists(capture_)) {
        Event ev;
        ev.kind = EventKind::ButtonDown;
        ev.window = capture_;
        ev.mods = mods;
        ev.button = static_cast<uint8_t>(button);
        pointer_cell(capture_, &ev.row, &ev.col);
        post(ev);
        return;
    }
    if (h.part == Hit::Icon) {
        Event ev;
        ev.kind = EventKind::QueryOpen;
        ev.window = h.window;
        post(ev);
        return;
    }
    if (!h.window) return;
    if (h.window != active_) {
        // A click on a window behind the active one asks for the focus and is not delivered.
        activate_window(h.window);
        return;
    }
    Event ev;
    ev.window = h.window;
    ev.mods = mods;
    ev.button = static_cast<uint8_t>(button);
    switch (h.part) {
    case Hit::CloseBox:
        ev.kind = EventKind::Close;
        post(ev);
        return;
    case Hit::MinimiseBox:
        ev.kind = EventKind::Size;
        ev.size = SIZE_MINIMISED;
        post(ev);
        return;
    case Hit::MenuBar:
        if (const Window* w = find(h.window)) {
            const Menu* bar = find_menu(w->desc.menu);
            // A bar entry without a drop-down sends its command straight away, as
            // open_menu_by_mnemonic does for the keyboard.
            if (bar && !bar->items[h.col].submenu) {
                ev.kind = EventKind::MenuCommand;
                ev.id = bar->items[h.col].command;
                post(ev);
            } else {
                open_bar_menu(*w, h.col);
            }
        }
        return;
    case Hit::ControlHit:
        for (Control& c : controls_)
            if (c.id == h.control) {
                // The click is posted on the press, not the release; pressed stays set until the
                // button comes up. A control described without an id reports the one the desktop
                // gave it.
                c.pressed = true;
                ev.kind = EventKind::ControlClicked;
                ev.id = c.desc.id ? c.desc.id : c.id;
                post(ev);
                ++generation_;
            }
        return;
    case Hit::Text: {
        // A double click needs the same button on the same cell within kDoubleClickCs.
        // last_was_double_ stops a third quick press from counting again: four in a row give down,
        // double, down, double.
        bool dbl = !last_was_double_ && button == last_button_ && h.row == last_row_ && h.col == last_col_ &&
                   now_ - last_press_ < kDoubleClickCs;
        ev.kind = dbl ? EventKind::DoubleClick : EventKind::ButtonDown;
        // Events count cells from 1 while Hit counts from 0, so the top left cell is sent as (1,
        // 1).
        ev.row = h.row + 1;
        ev.col = h.col + 1;
        last_was_double_ = dbl;
        last_button_ = button;
        last_row_ = h.row;
        last_col_ = h.col;
        last_press_ = now_;
        post(ev);
        return;
    }
    default: return;
    }
}

}  // namespace kelp::platform
