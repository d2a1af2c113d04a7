// The desktop's menus (menu bars, drop-downs, popups), controls and the modal message box.
#include <algorithm>

#include "ui/platform/desktop.h"

namespace kelp::platform {

namespace {

// Cells outside the screen are dropped, so callers may draw menus and boxes that hang over an edge
// without clipping them first.
void put(Screen& s, int r, int c, uint8_t ch, uint8_t attr) {
    if (r < 0 || c < 0 || r >= s.rows || c >= s.cols) return;
    s.at(r, c) = Cell{ch, attr};
}

void put_text(Screen& s, int r, int c, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) put(s, r, c + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

// A single-line box of rows x cols with its top-left corner at (r, c), filled with spaces.
void draw_box(Screen& s, int r, int c, int rows, int cols, uint8_t attr, bool dbl) {
    // dbl picks between two sets of corner and line characters: compose_box asks for the double
    // one, compose_menus for the single one.
    uint8_t tl = dbl ? 201 : 218, h = dbl ? 205 : 196, tr = dbl ? 187 : 191, v = dbl ? 186 : 179,
            bl = dbl ? 200 : 192, br = dbl ? 188 : 217;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            uint8_t ch = ' ';
            bool top = y == 0, bottom = y == rows - 1, lft = x == 0, rgt = x == cols - 1;
            // Corners are tested before edges, because a corner cell meets both edge conditions.
            if (top && lft) ch = tl;
            else if (top && rgt) ch = tr;
            else if (bottom && lft) ch = bl;
            else if (bottom && rgt) ch = br;
            else if (top || bottom) ch = h;
            else if (lft || rgt) ch = v;
            put(s, r + y, c + x, ch, attr);
        }
}

const char* button_text(MessageBoxAnswer a) {
    switch (a) {
    case MessageBoxAnswer::Ok: return "OK";
    case MessageBoxAnswer::Cancel: return "Cancel";
    case MessageBoxAnswer::Yes: return "Yes";
    case MessageBoxAnswer::No: return "No";
    }
    return "";
}

// The length at which open_message_box breaks a line of its text.
constexpr int kBoxMaxText = 60;

}  // namespace

// ---- menus ------------------------------------------------------------------------------------

MenuId Desktop::create_menu(const std::vector<MenuItem>& items, bool popup) {
    Menu m;
    // Menus and controls take their ids from the same counter, so a menu and a control do not get
    // the same one.
    m.id = ++next_id_;
    m.items = items;
    m.popup = popup;
    menus_.push_back(std::move(m));
    return next_id_;
}

void Desktop::destroy_menu(MenuId id) {
    menus_.erase(std::remove_if(menus_.begin(), menus_.end(), [&](const Menu& m) { return m.id == id; }), menus_.end());
    // Open levels showing the menu go with it, and windows using it as their bar are set to 0, so
    // neither keeps the id of a menu that is gone.
    open_menus_.erase(std::remove_if(open_menus_.begin(), open_menus_.end(),
                                     [&](const OpenMenu& m) { return m.menu == id; }),
                      open_menus_.end());
    for (Window& w : windows_)
        if (w.desc.menu == id) w.desc.menu = 0;
    ++generation_;
}

void Desktop::set_menu(WindowId id, MenuId m) {
    if (Window* w = find(id)) {
        w->desc.menu = m;
        ++generation_;
    }
}

// Gives one half-open range of screen columns per entry, each its label plus two cells, with no
// gap between. Starting at column 5, "File" and "Edit" give [5, 11) and [11, 17). Drop-downs and
// mouse hits both rely on these, and the index of a span is the index of its entry.
std::vector<std::pair<int, int>> Desktop::menu_bar_spans(const Window& w) const {
    std::vector<std::pair<int, int>> out;
    const Menu* m = find_menu(w.desc.menu);
    if (!m) return out;
    int col = kLeft + w.desc.col;
    for (const MenuItem& it : m->items) {
        int width = static_cast<int>(menu_label_text(it.label).size()) + 2;
        out.emplace_back(col, col + width);
        col += width;
    }
    return out;
}

void Desktop::menu_box_size(const Menu& m, int* rows, int* cols) const {
    int width = 0;
    for (const MenuItem& it : m.items) {
        // The widest entry sets the width. "Open" with the shortcut "F3" needs 4 + 2 + 2 + 2 = 10
        // cells, and the two borders make the box 12 wide. compose_menus, hit and choose all use
        // this size, so drawing and clicking agree.
        int w = static_cast<int>(menu_label_text(it.label).size()) + 2;
        if (!it.shortcut.empty()) w += 2 + static_cast<int>(it.shortcut.size());
        if (it.submenu) w += 2;
        width = std::max(width, w);
    }
    *rows = static_cast<int>(m.items.size()) + 2;
    *cols = width + 2;
}

// Replaces whatever menus were open with this one entry. An index out of range changes nothing,
// and is refused before spans is indexed with it.
void Desktop::open_bar_menu(const Window& w, int index) {
    const Menu* bar = find_menu(w.desc.menu);
    std::vector<std::pair<int, int>> spans = menu_bar_spans(w);
    if (!bar || index < 0 || index >= static_cast<int>(bar->items.size())) return;
    open_menus_.clear();
    OpenMenu om;
    om.window = w.id;
    om.bar_index = index;
    om.row = menu_bar_row(w) + 1;
    om.col = spans[index].first;
    // This is 0 for an entry without a drop-down. The level is pushed all the same, which keeps
    // menu mode going so that left and right can move past the entry.
    om.menu = bar->items[index].submenu;
    if (om.menu) {
        const Menu* drop = find_menu(om.menu);
        // Starts on the first entry that can be chosen, passing over separators and disabled ones.
        for (size_t i = 0; drop && i < drop->items.size(); ++i)
            if (!drop->items[i].label.empty() && !drop->items[i].disabled) {
                om.selected = static_cast<int>(i);
                break;
            }
    }
    open_menus_.push_back(om);
    ++generation_;
}

bool Desktop::open_menu_by_mnemonic(WindowId id, uint8_t letter) {
    const Window* w = find(id);
    if (!w) return false;
    const Menu* bar = find_menu(w->desc.menu);
    if (!bar) return false;
    // Mnemonics are compared as capitals, so Alt+f and Alt+F open the same entry. The first match
    // wins, and false means that no entry matched.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<uint8_t>(letter - 32);
    for (size_t i = 0; i < bar->items.size(); ++i) {
        uint8_t mn = 0;
        menu_label_text(bar->items[i].label, &mn);
        if (mn && mn == letter) {
            open_bar_menu(*w, static_cast<int>(i));
            // An entry with no drop-down is chosen at once.
            if (!bar->items[i].submenu) {
                open_menus_.clear();
                Event ev;
                ev.kind = EventKind::MenuCommand;
                ev.window = id;
                ev.id = bar->items[i].command;
                post(ev);
            }
            return true;
        }
    }
    return false;
}

void Desktop::popup_menu(WindowId w, MenuId m, int row, int col) {
    if (!find(w) || !find_menu(m)) return;
    open_menus_.clear();
    OpenMenu om;
    om.window = w;
    om.menu = m;
    // row and col count from 0 at the top left of the window's text, and are turned into screen
    // cells here.
    om.row = text_top(w) + row;
    om.col = text_left(w) + col;
    open_menus_.push_back(om);
    ++generation_;
}

// Carries out an entry for both keyboard and mouse: it opens the submenu, or closes the menus and
// posts the command. Separators, disabled entries and levels or entries out of range are ignored,
// and the menus stay as they are.
void Desktop::choose(int level, int entry) {
    if (level < 0 || level >= static_cast<int>(open_menus_.size())) return;
    // A copy, because the list is resized or emptied below while the window and position are still
    // needed.
    OpenMenu om = open_menus_[level];
    const Menu* m = find_menu(om.menu);
    if (!m || entry < 0 || entry >= static_cast<int>(m->items.size())) return;
    const MenuItem& it = m->items[entry];
    if (it.label.empty() || it.disabled) return;
    open_menus_[level].selected = entry;
    if (it.submenu) {
        int rows = 0, cols = 0;
        menu_box_size(*m, &rows, &cols);
        OpenMenu sub;
        sub.window = om.window;
        sub.menu = it.submenu;
        // The submenu's top border is level with the chosen entry and its left border lies on the
        // parent's right one. A parent at row 2, column 5, 12 wide, puts the submenu of entry 3 at
        // row 6, column 16.
        sub.row = om.row + 1 + entry;
        sub.col = om.col + cols - 1;
        sub.selected = 0;
        // Drops any deeper levels first, so choosing in an outer menu replaces the submenu that
        // was open beside it.
        open_menus_.resize(level + 1);
        open_menus_.push_back(sub);
        ++generation_;
        return;
    }
    uint32_t command = it.command;
    // Menu mode ends before the command is posted, so the menus are already closed when the window
    // gets it.
    close_menus();
    Event ev;
    ev.kind = EventKind::MenuCommand;
    ev.window = om.window;
    ev.id = command;
    post(ev);
}

void Desktop::compose_menus(Screen& s) const {
    // Outermost first, so submenus are painted over their parents; hit searches the other way
    // round to match.
    for (const OpenMenu& om : open_menus_) {
        const Menu* m = find_menu(om.menu);
        if (!m) continue;
        int rows = 0, cols = 0;
        menu_box_size(*m, &rows, &cols);
        draw_box(s, om.row, om.col, rows, cols, colours.menu, false);
        for (size_t i = 0; i < m->items.size(); ++i) {
            const MenuItem& it = m->items[i];
            int r = om.row + 1 + static_cast<int>(i);
            // An empty label is a separator, drawn as a line that joins the box's two sides.
            if (it.label.empty()) {
                put(s, r, om.col, 195, colours.menu);
                for (int c = 1; c < cols - 1; ++c) put(s, r, om.col + c, 196, colours.menu);
                put(s, r, om.col + cols - 1, 180, colours.menu);
                continue;
            }
            // Selection is tested first, so a selected entry is shown as such even if it is
            // disabled.
            uint8_t attr = static_cast<int>(i) == om.selected ? colours.menu_selected
                                                              : (it.disabled ? colours.menu_disabled : colours.menu);
            for (int c = 1; c < cols - 1; ++c) put(s, r, om.col + c, ' ', attr);
            if (it.checked) put(s, r, om.col + 1, 251, attr);
            put_text(s, r, om.col + 2, menu_label_text(it.label), attr);
            // An entry with a submenu shows the marker in place of its shortcut. The text ends one
            // cell short of the border: in a box 12 wide, "F3" takes columns 8 and 9, leaving 10
            // blank.
            std::string right = it.submenu ? std::string("\x10") : it.shortcut;
            put_text(s, r, om.col + cols - 2 - static_cast<int>(right.size()), right, attr);
        }
    }
}

namespace {

// Strips outer spaces and lowers A to Z, so labels match whatever their case and padding: " Open "
// becomes "open". A label of spaces only becomes empty.
std::string folded(const std::string& label) {
    std::string t = menu_label_text(label);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    t = t.substr(a, t.find_last_not_of(' ') - a + 1);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return t;
}

}  // namespace

// Finds the first push button of the window with this label and gives the screen cell where it
// starts. Other kinds of control are passed over. When it returns false, row and col are left
// untouched.
bool Desktop::control_cell(WindowId w, const std::string& label, int* row, int* col) const {
    for (const Control& c : controls_)
        if (c.window == w && (c.desc.kind == ControlKind::PushButton || c.desc.kind == ControlKind::DefaultPushButton) &&
            folded(c.desc.label) == folded(label)) {
            *row = text_top(w) + c.desc.row;
            *col = text_left(w) + c.desc.col;
            return true;
        }
    return false;
}

bool Desktop::menu_bar_cell(WindowId id, const std::string& menu, int* row, int* col) const {
    const Window* w = find(id);
    const Menu* bar = w ? find_menu(w->desc.menu) : nullptr;
    if (!bar) return false;
    std::vector<std::pair<int, int>> spans = menu_bar_spans(*w);
    for (size_t i = 0; i < bar->items.size() && i < spans.size(); ++i)
        if (folded(bar->items[i].label) == folded(menu)) {
            *row = menu_bar_row(*w);
            *col = spans[i].first + 1;
            return true;
        }
    return false;
}

bool Desktop::open_entry_cell(const std::string& entry, int* row, int* col) const {
    if (open_menus_.empty()) return false;
    // Only the innermost menu is searched, so an entry of an outer level is not found while a
    // submenu is open. The cell given is where compose_menus puts the first letter of the label.
    const OpenMenu& om = open_menus_.back();
    const Menu* m = find_menu(om.menu);
    for (size_t i = 0; m && i < m->items.size(); ++i)
        if (!m->items[i].label.empty() && folded(m->items[i].label) == folded(entry)) {
            *row = om.row + 1 + static_cast<int>(i);
            *col = om.col + 2;
            return true;
        }
    return false;
}

// ---- controls ---------------------------------------------------------------------------------

ControlId Desktop::create_control(WindowId w, const ControlDesc& d) {
    // A control needs an existing window; 0 tells the caller that none was made.
    if (!find(w)) return 0;
    Control c;
    c.id = ++next_id_;
    c.window = w;
    c.desc = d;
    controls_.push_back(c);
    ++generation_;
    return c.id;
}

void Desktop::destroy_control(ControlId id) {
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [&](const Control& c) { return c.id == id; }),
                    controls_.end());
    ++generation_;
}

void Desktop::set_control_state(ControlId id, bool checked, bool pressed, bool focused) {
    for (Control& c : controls_)
        if (c.id == id) {
            c.desc.checked = checked;
            c.pressed = pressed;
            c.focused = focused;
            ++generation_;
        }
}

// ---- the message box --------------------------------------------------------------------------

void Desktop::open_message_box(const std::string& title, const std::string& text, MessageBoxKind kind) {
    Box b;
    b.title = title;
    std::string line;
    auto flush_line = [&] {
        b.lines.push_back(line);
        line.clear();
    };
    for (char ch : text) {
        // Dropping the carriage return makes "\r\n" count as a single line break.
        if (ch == '\r') continue;
        if (ch == '\n') {
            flush_line();
            continue;
        }
        line += ch;
        // A line that reaches 60 characters is broken at its last space, which is dropped. With
        // that space at index 55, the line keeps 55 characters and the 4 after it start the next.
        // Without a space, or with one only at the very start, it is cut at 60.
        if (static_cast<int>(line.size()) >= kBoxMaxText) {
            size_t space = line.rfind(' ');
            if (space != std::string::npos && space > 0) {
                std::string rest = line.substr(space + 1);
                line.resize(space);
                flush_line();
                line = rest;
            } else {
                flush_line();
            }
        }
    }
    // Empty text still gives one line, while a newline at the end adds no blank one.
    if (!line.empty() || b.lines.empty()) flush_line();
    switch (kind) {
    case MessageBoxKind::Ok: b.buttons = {MessageBoxAnswer::Ok}; break;
    case MessageBoxKind::OkCancel: b.buttons = {MessageBoxAnswer::Ok, MessageBoxAnswer::Cancel}; break;
    case MessageBoxKind::YesNo: b.buttons = {MessageBoxAnswer::Yes, MessageBoxAnswer::No}; break;
    case MessageBoxKind::YesNoCancel:
        b.buttons = {MessageBoxAnswer::Yes, MessageBoxAnswer::No, MessageBoxAnswer::Cancel};
        break;
    }
    box_ = std::move(b);
    ++generation_;
}

// Meant to be asked repeatedly: it gives nothing while the box is unanswered, and collecting the
// answer closes the box, so each answer is handed out once.
std::optional<MessageBoxAnswer> Desktop::message_box_answer() {
    if (!box_ || !box_->answer) return std::nullopt;
    std::optional<MessageBoxAnswer> a = box_->answer;
    box_.reset();
    ++generation_;
    return a;
}

void Desktop::box_geometry(int* top, int* left, int* rows, int* cols) const {
    int width = static_cast<int>(box_->title.size()) + 4;
    for (const std::string& l : box_->lines) width = std::max(width, static_cast<int>(l.size()) + 4);
    int buttons = 0;
    // Text plus four cells for the brackets and one for the gap. Yes and No need 8 + 7 = 15, so
    // with the 3 added below the box is at least 18 wide unless the screen is narrower.
    for (MessageBoxAnswer a : box_->buttons) buttons += static_cast<int>(std::string(button_text(a)).size()) + 5;
    width = std::max(width, buttons + 3);
    width = std::min(width, this->cols());
    *cols = width;
    *rows = std::min(static_cast<int>(box_->lines.size()) + 5, this->rows());
    *top = (this->rows() - *rows) / 2;
    *left = (this->cols() - *cols) / 2;
}

std::vector<std::pair<int, int>> Desktop::box_button_spans(int left, int cols) const {
    int total = 0;
    for (MessageBoxAnswer a : box_->buttons) total += static_cast<int>(std::string(button_text(a)).size()) + 5;
    // total includes a gap after the last button, which the 1 makes up for. For Yes and No in 18
    // columns this is (18 - 15 + 1) / 2 = 2, giving spans at left + 2 to 9 and left + 10 to 16,
    // ends excluded.
    int c = left + (cols - total + 1) / 2;
    std::vector<std::pair<int, int>> out;
    for (MessageBoxAnswer a : box_->buttons) {
        int w = static_cast<int>(std::string(button_text(a)).size()) + 4;
        out.emplace_back(c, c + w);
        c += w + 1;
    }
    return out;
}

void Desktop::compose_box(Screen& s) const {
    if (!box_) return;
    int top = 0, left = 0, rows = 0, cols = 0;
    box_geometry(&top, &left, &rows, &cols);
    draw_box(s, top, left, rows, cols, colours.box, true);
    std::string title = " " + box_->title.substr(0, static_cast<size_t>(std::max(cols - 4, 0))) + " ";
    put_text(s, top, left + (cols - static_cast<int>(title.size())) / 2, title, colours.box_title);
    // In a box cut down to the screen's height, lines that would reach the button row are left
    // out: with 10 rows, at most 6 are shown.
    for (size_t i = 0; i < box_->lines.size() && static_cast<int>(i) + 2 < rows - 2; ++i)
        put_text(s, top + 2 + static_cast<int>(i), left + 2, box_->lines[i].substr(0, cols - 4), colours.box);
    std::vector<std::pair<int, int>> spans = box_button_spans(left, cols);
    for (size_t i = 0; i < box_->buttons.size(); ++i) {
        std::string text = std::string("[ ") + button_text(box_->buttons[i]) + " ]";
        put_text(s, top + rows - 2, spans[i].first, text,
                 static_cast<int>(i) == box_->focused ? colours.box_button_focused : colours.box_button);
    }
}

// Needs an open box. The result tells key whether the press was used, and so whether to swallow
// its character.
bool Desktop::box_key(const Event& ev) {
    Box& b = *box_;
    int n = static_cast<int>(b.buttons.size());
    ++generation_;
    if (ev.kind == EventKind::KeyDown) {
        switch (ev.vkey) {
        case KEY_RETURN: b.answer = b.buttons[b.focused]; break;
        case KEY_ESCAPE:
            // Escape means Cancel where there is one, the only button where there is just one, and
            // otherwise No.
            b.answer = b.buttons.back() == MessageBoxAnswer::Cancel || n == 1 ? b.buttons.back()
                                                                                : MessageBoxAnswer::No;
            break;
        case KEY_TAB:
        case KEY_RIGHT: b.focused = (b.focused + 1) % n; break;
        // Adding n - 1 steps back without going negative: from 0 with three buttons it gives 2.
        case KEY_LEFT: b.focused = (b.focused + n - 1) % n; break;
        default: return false;
        }
        return true;
    }
    if (ev.kind == EventKind::Char) {
        uint8_t c = ev.oem_char;
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
        // The first letters O, C, Y and N all differ, so a character picks at most one button.
        // Anything else leaves the box waiting.
        for (MessageBoxAnswer a : b.buttons)
            if (button_text(a)[0] == c) b.answer = a;
    }
    return true;
}

}  // namespace kelp::platform
