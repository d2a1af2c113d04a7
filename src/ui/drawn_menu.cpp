/*
 * Draws a menu in a window's cells and turns key names into moves, choices or an end of the run.
 * run_menu_level reads keys and passes them to menu_key, which either changes the choice and
 * redraws or calls choose; choose opens a submenu through open_submenu, which calls run_menu_level
 * again on the pop-up. The MenuRun result travels back up through these levels. The choice and the
 * scroll position live in the MenuRecord, and windows are checked by serial after each step that
 * may have closed them.
 */
#include "ui/drawn_menu.h"

#include <algorithm>
#include <memory>

#include "base/config.h"
#include "interp/text_eval.h"
#include "object/value_access.h"
#include "ui/host_window.h"
#include "ui/key_names.h"
#include "ui/key_reading.h"
#include "ui/text_window.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr uint8_t kHorizontalLine = 196;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

MenuRun outcome_of(MenuOutcome o) {
    MenuRun r;
    r.outcome = o;
    return r;
}

int count(const MenuRecord& m) { return static_cast<int>(m.entries.size()); }
// At least 1, so that the scrolling and paging sums hold for an empty menu: rows 10 with 4 entries
// gives 4, with none gives 1.
int shown_rows(const MenuRecord& m) { return std::max(std::min(m.rows, count(m)), 1); }

// Moves the first shown entry just far enough. With 5 rows, first_shown 0 and choice 7 it becomes
// 7 - 5 + 1 = 3, showing entries 3 to 7; the clamp then keeps blank rows from appearing below the
// last entry.
void scroll_into_view(MenuRecord& m) {
    int rows = shown_rows(m);
    if (m.choice < m.first_shown) m.first_shown = m.choice;
    else if (m.choice >= m.first_shown + rows) m.first_shown = m.choice - rows + 1;
    m.first_shown = std::clamp(m.first_shown, 0, std::max(count(m) - rows, 0));
}

bool is_menubox(const TextWindow& w) { return name_equal(w.type_name.c_str(), "menubox"); }

// The entry under the window cell (1-based, as the mouse keys give it), or -1.
int entry_at(const MenuRecord& m, int row, int col) {
    // With top 2 and first_shown 3, mouse row 4 gives r = 1 and so entry 4.
    int r = row - 1 - m.top, c = col - 1 - m.left;
    if (r < 0 || r >= shown_rows(m) || c < 0 || c >= m.width) return -1;
    int i = m.first_shown + r;
    return i < count(m) ? i : -1;
}

void draw_entry(TextWindow& w, const MenuRecord& m, int i) {
    int r = m.top + i - m.first_shown;
    const MenuEntry& e = m.entries[static_cast<size_t>(i)];
    int type = w.host.type;
    if (e.separator()) {
        put_window_cells(w, r, m.left, std::string(static_cast<size_t>(m.width), static_cast<char>(kHorizontalLine)),
                         type_colour(type, CLR_NORMAL));
        return;
    }
    bool current = i == m.choice;
    uint8_t label = type_colour(type, current ? CLR_BOLD : CLR_NORMAL);
    uint8_t hot = type_colour(type, current ? CLR_HIGH : CLR_LOW);
    std::string head = " " + e.before;
    put_window_cells(w, r, m.left, head, label);
    int c = m.left + static_cast<int>(head.size());
    if (e.hotkey) {
        put_window_cells(w, r, c, std::string(1, e.hotkey), hot);
        ++c;
    }
    std::string tail = e.after;
    int rest = m.left + m.width - c;
    // The tail fills the entry to exactly the menu's width, which also wipes older text there.
    // With width 12, head " E" and a hotkey, rest is 9, so "it" gains 7 blanks; a longer tail is
    // cut below, and a negative rest prints nothing.
    if (rest > static_cast<int>(tail.size())) tail.resize(static_cast<size_t>(rest), ' ');
    put_window_cells(w, r, c, tail.substr(0, static_cast<size_t>(std::max(rest, 0))), label);
}

// An entry chosen: its submenu runs in a pop-up, else its action is given back.
MenuRun choose(TextWindow& w, MenuRecord& m, int i);

MenuRun open_submenu(TextWindow& owner, MenuRecord& m, int i) {
    const MenuEntry& e = m.entries[static_cast<size_t>(i)];
    // The pop-up works on a copy, so its layout, choice and scrolling leave the submenu's record
    // as it was. The local pointer keeps the copy alive even if the pop-up closes during its run.
    auto copy = std::make_shared<MenuRecord>(*e.submenu);
    copy->owned = true;
    copy->top = copy->left = 0;
    copy->choice = 0;
    copy->first_shown = 0;
    lay_out_drawn_menu(*copy);
    const GridMetrics& g = grid_metrics();
    // A submenu longer than the screen scrolls: on 25 screen rows it shows at most 23.
    copy->rows = std::min(copy->rows, std::max(g.screen_rows - 2, 1));
    OpenRequest q;
    q.type_name = "menubox";
    q.rows = copy->rows;
    q.width = copy->width;
    // 2 rows below and 4 columns right of the entry (1-based grid places).
    q.row = owner.host.top + 1 + m.top + (i - m.first_shown) + 2;
    // For a window at left 10, a menu at left 2 and e.col 5 this gives 10 + 1 + 2 + 5 + 4 = 22.
    q.col = owner.host.left + 1 + m.left + e.col + 4;
    TextWindow* p = open_text_window(q);
    if (!p) return outcome_of(MenuOutcome::Ended);
    // Kept because the pointer alone cannot tell whether the pop-up is still the same open window
    // after the run.
    uint32_t serial = p->serial;
    p->drawn_menu = copy;
    set_choice(*copy, 0, 1);
    MenuRun r = run_menu_level(*p, *copy, false);
    if (window_still_open(p, serial)) close_window(*p);
    if (TextWindow* now = current_window()) sync_live_fields(*now);
    return r;
}

MenuRun choose(TextWindow& w, MenuRecord& m, int i) {
    // Key means "nothing chosen, stay in the menu" to menu_key, the caller of this method.
    if (i < 0 || i >= count(m) || m.entries[static_cast<size_t>(i)].separator()) return outcome_of(MenuOutcome::Key);
    m.choice = i;
    draw_menu(w, m);
    const MenuEntry& e = m.entries[static_cast<size_t>(i)];
    if (e.submenu && !e.submenu->entries.empty()) {
        uint32_t serial = w.serial;
        // Left ends one level only, so escape goes back a single menu. Chosen and Ended are passed
        // on, and each open_submenu on the way closes its pop-up; the index is then that of the
        // innermost menu.
        MenuRun r = open_submenu(w, m, i);
        // Leaving the pop-up goes back to this menu.
        if (r.outcome == MenuOutcome::Left && window_still_open(&w, serial)) return outcome_of(MenuOutcome::Key);
        return r;
    }
    MenuRun r;
    r.outcome = MenuOutcome::Chosen;
    r.index = i;
    r.action = e.action;
    return r;
}

// A key in the menu: true when the run ends with *out.
bool menu_key(TextWindow& w, MenuRecord& m, const std::string& name, MenuRun* out) {
    int n = count(m);
    // *out is written only when the run ends; after a return from a pop-up the caller goes on
    // reading keys.
    auto chosen = [&](int i) {
        MenuRun r = choose(w, m, i);
        if (r.outcome == MenuOutcome::Key) return false;   // back from a pop-up
        *out = r;
        return true;
    };
    // Matches names such as "alt_f_key": 9 characters with the letter at index 4. Without a
    // matching hotkey the name goes on to the tests below.
    if (name.size() == 9 && name.rfind("alt_", 0) == 0 && name.compare(5, 4, "_key") == 0) {
        for (int i = 0; i < n; ++i)
            if (m.entries[static_cast<size_t>(i)].hotkey && lower(m.entries[static_cast<size_t>(i)].hotkey) == lower(name[4]))
                return chosen(i);
    }
    if (is_character_key_name(name)) {
        for (int i = 0; i < n; ++i) {
            const MenuEntry& e = m.entries[static_cast<size_t>(i)];
            std::string label = e.label();
            size_t first = label.find_first_not_of(' ');
            if (!e.hotkey && !e.separator() && first != std::string::npos && lower(label[first]) == lower(name[0]))
                return chosen(i);
        }
        return false;
    }
    // One row less than shown, so that a page move keeps an entry in common; at least 1, so that a
    // menu of one row still moves.
    int page = std::max(shown_rows(m) - 1, 1);
    if (name == "down_arrow_key" || name == "ctrl_x_key") {
        // move_choice fails only when there is no entry but separators, and such a menu is left.
        if (!move_choice(m, 1)) return *out = outcome_of(MenuOutcome::Left), true;
    } else if (name == "up_arrow_key" || name == "ctrl_e_key") {
        if (!move_choice(m, -1)) return *out = outcome_of(MenuOutcome::Left), true;
    } else if (name == "page_down_key" || name == "ctrl_c_key") {
        set_choice(m, std::min(m.choice + page, n - 1), 1);
    } else if (name == "page_up_key" || name == "ctrl_r_key") {
        set_choice(m, std::max(m.choice - page, 0), -1);
    } else if (name == "home_key" || name == "ctrl_page_up_key") {
        set_choice(m, 0, 1);
    } else if (name == "end_key" || name == "ctrl_page_down_key") {
        set_choice(m, n - 1, -1);
    } else if (name == "enter_key" || name == "space_bar") {
        return chosen(m.choice);
    } else if (name == "esc_key") {
        *out = outcome_of(MenuOutcome::Left);
        return true;
    } else if (name == "left_mouse_button" || name == "left_mouse_dclick") {
        int i = entry_at(m, w.mouse_row, w.mouse_col);
        if (i < 0) {
            if (!is_menubox(w)) return false;
            *out = outcome_of(MenuOutcome::Left);
            return true;
        }
        if (m.entries[static_cast<size_t>(i)].separator()) return false;
        // A double click chooses the entry under the pointer even when another was current.
        if (i == m.choice || name == "left_mouse_dclick") return chosen(i);
        m.choice = i;
    } else {
        return false;
    }
    draw_menu(w, m);
    return false;
}

// Lists the names that stay the menu's own when menu_key returns false, so that they do not end a
// run with other_keys_end. A navigation key added to menu_key has to be added here too.
bool takes_key(const std::string& name) {
    static const char* const kKeys[] = {
        "down_arrow_key", "ctrl_x_key", "up_arrow_key", "ctrl_e_key", "page_down_key", "ctrl_c_key",
        "page_up_key", "ctrl_r_key", "home_key", "ctrl_page_up_key", "end_key", "ctrl_page_down_key",
        "enter_key", "space_bar", "esc_key", "left_mouse_button", "left_mouse_dclick"};
    for (const char* k : kKeys)
        if (name == k) return true;
    return false;
}

}  // namespace

void draw_menu(TextWindow& w, MenuRecord& m) {
    if (m.entries.empty()) return;
    scroll_into_view(m);
    int rows = shown_rows(m);
    for (int r = 0; r < rows && m.first_shown + r < count(m); ++r) draw_entry(w, m, m.first_shown + r);
}

bool move_choice(MenuRecord& m, int dir) {
    int n = count(m);
    if (n == 0) return false;
    for (int k = 1; k <= n; ++k) {
        // The second remainder corrects a negative first one: from choice 0 upwards among 5
        // entries, -1 % 5 is -1, then 4. As k reaches n, the search ends at the starting entry, so
        // a single usable entry still succeeds.
        int i = ((m.choice + dir * k) % n + n) % n;
        if (!m.entries[static_cast<size_t>(i)].separator()) {
            m.choice = i;
            scroll_into_view(m);
            return true;
        }
    }
    return false;
}

void set_choice(MenuRecord& m, int i, int dir) {
    int n = count(m);
    if (n == 0) return;
    i = std::clamp(i, 0, n - 1);
    // Searches from i in the given direction, then the other way. If the last of 5 entries is a
    // separator, i = 4 with dir 1 finds nothing and the way back settles on 3. With separators
    // alone the choice stays unchanged.
    for (int d : {dir, -dir})
        for (int k = i; k >= 0 && k < n; k += d)
            if (!m.entries[static_cast<size_t>(k)].separator()) {
                m.choice = k;
                scroll_into_view(m);
                return;
            }
}

MenuRun run_menu_level(TextWindow& w, MenuRecord& m, bool other_keys_end) {
    uint32_t serial = w.serial;
    bool box = is_menubox(w);
    if (m.choice < 0 || m.choice >= count(m) || m.entries[static_cast<size_t>(m.choice)].separator()) set_choice(m, m.choice, 1);
    draw_menu(w, m);
    char caret = set_caret_style('o');
    MenuRun out;
    // The mouse is captured anew on each turn, because a submenu's pop-up captures it for itself
    // and releases it at its end. If another window becomes current the loop stops with the
    // default outcome, Ended.
    while (window_still_current(&w, serial)) {
        // A pop-up holds the mouse, so that a press outside it reaches it (and closes it).
        if (box && w.host.handle && platform::has_host()) platform::host().capture_mouse(w.host.handle, true);
        std::string name;
        KeyRead how = read_key_as_name(&name);
        if (how == KeyRead::None || !window_still_open(&w, serial)) {
            out = outcome_of(MenuOutcome::Ended);
            break;
        }
        if (!window_still_current(&w, serial)) continue;
        if (how == KeyRead::Handled) continue;
        if (menu_key(w, m, name, &out)) break;
        // A pop-up run inside menu_key may have led to this window's closing, so it is checked
        // again before the next turn.
        if (!window_still_open(&w, serial)) {
            out = outcome_of(MenuOutcome::Ended);
            break;
        }
        if (other_keys_end && !takes_key(name)) {
            out = outcome_of(MenuOutcome::Key);
            out.key = name;
            break;
        }
    }
    // A closed window must not be touched here, and the caret style goes back only while this
    // window is current.
    if (window_still_open(&w, serial)) {
        if (box && w.host.handle && platform::has_host()) platform::host().capture_mouse(w.host.handle, false);
        if (window_still_current(&w, serial)) set_caret_style(caret);
    }
    return out;
}

std::string run_window_menu(TextWindow& w) {
    if (!w.drawn_menu) return std::string();
    // This reference keeps the record alive if the window closes while its menu runs.
    std::shared_ptr<MenuRecord> keep = w.drawn_menu;
    uint32_t serial = w.serial;
    MenuRun r = run_menu_level(w, *keep, true);
    switch (r.outcome) {
    case MenuOutcome::Chosen: {
        if (r.action.empty()) return last_key_name();
        Value text{}, result{};
        stoklong_plain(r.action.c_str(), &text);
        run_action_text(&text, &result);
        std::string key = text_copy(&result);
        // An action that returns empty text leaves the last key name as it was.
        if (!key.empty()) set_last_key_name(key);
        if (window_still_open(&w, serial)) sync_live_fields(w);
        return last_key_name();
    }
    case MenuOutcome::Left: return "esc_key";
    case MenuOutcome::Key: return r.key;
    case MenuOutcome::Ended: return std::string();
    }
    return std::string();
}

}  // namespace kelp
