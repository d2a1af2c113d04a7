#include "ui/menus.h"

#include <algorithm>

#include "interp/text_eval.h"
#include "object/value_access.h"
#include "ui/key_queue.h"
#include "ui/magic_text.h"
#include "ui/text_window.h"
#include "ui/window_items.h"

namespace kelp {

namespace {

constexpr size_t kMenuLabelLimit = 80;

struct PendingCommand {
    platform::WindowId window = 0;
    uint32_t command = 0;
};
PendingCommand g_pending;

platform::Platform* window_system() { return platform::has_host() ? &platform::host() : nullptr; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

MenuEntry make_entry(TextWindow& w, const ParseRecord& r) {
    MenuEntry e;
    if (r.keyword != "hline" && !r.value.empty()) {
        split_label(print_text(std::string_view(r.value), kMenuLabelLimit), &e.before, &e.hotkey, &e.after);
        e.label_length = static_cast<int>(e.before.size() + e.after.size()) + (e.hotkey ? 1 : 0);
        // A label of spaces only is a separator too: it has nothing to choose.
        if (e.label().find_first_not_of(' ') == std::string::npos) e.label_length = 0;
    }
    e.action = r.text("action");
    e.check = r.text("check");
    e.hotkey_name = r.text("hotkey");
    e.before_action = r.text("before");
    e.command = static_cast<uint32_t>(++w.next_item_id);
    if (!r.submenu.empty()) {
        std::vector<const ParseRecord*> subs;
        for (const ParseRecord& s : r.submenu) subs.push_back(&s);
        e.submenu = build_menu(w, subs);
    }
    return e;
}

// The window system's menu of a record's entries (a drop-down, or the bar itself).
platform::MenuId make_platform_menu(TextWindow& w, MenuRecord& m, bool popup) {
    platform::Platform* p = window_system();
    if (!p) return 0;
    std::vector<platform::MenuItem> items;
    for (MenuEntry& e : m.entries) {
        platform::MenuItem it;
        if (!e.separator()) {
            std::string label = e.hotkey ? e.before + '&' + e.hotkey + e.after : e.before + e.after;
            std::string text, shortcut;
            if (split_shortcut(label, &text, &shortcut)) {
                label = text;
                e.shortcut = shortcut;
            }
            it.label = label;
            it.shortcut = e.shortcut;
            it.command = e.command;
            if (e.submenu) it.submenu = make_platform_menu(w, *e.submenu, true);
        }
        items.push_back(it);
    }
    m.handle = p->create_menu(items, popup);
    if (m.handle) w.host.menus_made.push_back(m.handle);
    return m.handle;
}

}  // namespace

bool split_shortcut(const std::string& label, std::string* text, std::string* shortcut) {
    size_t end = label.find_last_not_of(' ');
    if (end == std::string::npos) return false;
    std::string body = label.substr(0, end + 1);
    // The last run of two or more spaces with text after it.
    size_t run = body.rfind("  ");
    if (run == std::string::npos) return false;
    size_t start = body.find_last_not_of(' ', run);
    if (start == std::string::npos) return false;
    size_t after = body.find_first_not_of(' ', run);
    *text = body.substr(0, start + 1);
    *shortcut = body.substr(after);
    return true;
}

void lay_out_drawn_menu(MenuRecord& m) {
    int widest = 0;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        MenuEntry& e = m.entries[i];
        e.row = static_cast<int>(i);
        e.col = 1;
        e.width = e.label_length;
        widest = std::max(widest, e.label_length);
    }
    m.width = widest + 2;
    m.rows = static_cast<int>(m.entries.size());
}

std::shared_ptr<MenuRecord> build_menu(TextWindow& w, const std::vector<const ParseRecord*>& entries) {
    auto m = std::make_shared<MenuRecord>();
    for (const ParseRecord* r : entries) m->entries.push_back(make_entry(w, *r));
    lay_out_drawn_menu(*m);
    return m;
}

void build_window_menus(TextWindow& w) {
    std::vector<const ParseRecord*> bar, drawn;
    const ParseRecord* first_drawn = nullptr;
    for (const ParseRecord& r : w.menus) {
        if (r.keyword == "menu") bar.push_back(&r);
        else {
            if (!first_drawn) first_drawn = &r;
            drawn.push_back(&r);
        }
    }
    if (!bar.empty()) {
        w.bar_menu = build_menu(w, bar);
        w.bar_menu->bar = true;
    }
    if (!drawn.empty()) {
        w.drawn_menu = build_menu(w, drawn);
        MenuRecord& m = *w.drawn_menu;
        m.top = std::max(first_drawn->number("row") - 1, 0);
        m.left = std::max(first_drawn->number("col") - 1, 0);
        // The window is made large enough to show it.
        w.items.max_row = std::max(w.items.max_row, m.top + m.rows);
        w.items.max_col = std::max(w.items.max_col, m.left + m.width);
    }
}

void make_menu_bar(TextWindow& w) {
    if (!w.bar_menu) return;
    w.host.menu_bar = make_platform_menu(w, *w.bar_menu, false);
    w.host.menu_hotkeys.clear();
    for (const MenuEntry& e : w.bar_menu->entries)
        if (e.hotkey) w.host.menu_hotkeys += upper(e.hotkey);
}

const MenuEntry* find_menu_command(const MenuRecord& m, uint32_t command) {
    for (const MenuEntry& e : m.entries) {
        if (e.command == command && !e.separator()) return &e;
        if (e.submenu)
            if (const MenuEntry* sub = find_menu_command(*e.submenu, command)) return sub;
    }
    return nullptr;
}

void post_menu_command(platform::WindowId window, uint32_t command) { g_pending = {window, command}; }

bool run_pending_menu_command() {
    if (!g_pending.command) return false;
    PendingCommand c = g_pending;
    g_pending = {};
    TextWindow* w = current_window();
    if (!w || !w->bar_menu || w->host.handle != c.window) return true;
    const MenuEntry* e = find_menu_command(*w->bar_menu, c.command);
    if (!e || e->action.empty()) return true;
    // (The records may go with the window while the action runs.)
    std::string action = e->action;
    Value text{}, result{};
    stoklong_plain(action.c_str(), &text);
    run_action_text(&text, &result);
    const char* t = text_of(&result);
    if (t && name_equal(t, "esc_key")) set_pending_key(kEscCode);
    // What the action changed shows in the items of the window the user is in.
    if (TextWindow* now = current_window(); now && !now->items.items.empty()) now->flags |= TW_ITEMS_REDRAW;
    return true;
}

}  // namespace kelp
