#include "ui/window_open.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/config.h"
#include "base/run_state.h"
#include "interp/operators.h"
#include "object/deletion.h"
#include "object/elements.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "ui/drawn_menu.h"
#include "ui/item_display.h"
#include "ui/magic_text.h"
#include "ui/menus.h"
#include "ui/window_definition.h"
#include "ui/window_output.h"
#include "ui/window_settings.h"
#include "ui/window_store.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr size_t kTitleLimit = 80;
constexpr int kDefaultRows = 8, kDefaultWidth = 30;
constexpr uint16_t kSwapFile = 1;
// A window shows no more lines of its text than this.
constexpr size_t kMaxBlockLines = 4096;

uint32_t g_serial = 0;

bool is_structure(const Value& v) { return v.type() == T_STRUCT && v.datum() != 0; }
bool is_text(const Value& v) { return v.type() == T_TEXT && v.datum() != 0; }

// A field the structure holds with a value, or none.
const Value* given_field(const Value& s, const char* name) {
    const Value* v = element_value(&s, name);
    return is_null(v) ? nullptr : v;
}

// The idle step of a window: its idle method, once per wait; then its items are drawn again
// (what the method changed shows) unless a field is being edited there.
void idle_step(HostWindow& h) {
    auto* w = static_cast<TextWindow*>(h.owner);
    if (!w) return;
    uint32_t serial = w->serial;
    run_window_method(*w, "idle");
    if (window_still_current(w, serial) && !w->items.items.empty() && !w->input) draw_items(*w, false);
}

void bring_back_cells(HostWindow& h) {
    if (auto* w = static_cast<TextWindow*>(h.owner)) bring_in(*w);
}

// The structure of a window is kept by its record, so that the window's own reference never
// outlives the image it names however the flush writes and releases.
void keep_stored(Value* v) {
    if (v->memlink()) make_stored(kSwapFile, v);
}

// A new text of the lines of the block that starts at `first`: it ends before the first line
// indented less than its first line that is not empty, and its lines lose that indentation.
Value text_of_block(const Value& first) {
    Value made{};
    Image* start = text_object_of(&first);
    if (!start) return made;
    std::vector<std::string> lines;
    int indent = -1;
    auto visit = [&](Image* line) {
        const char* t = text_line_of(line);
        size_t len = std::strlen(t), lead = 0;
        while (lead < len && t[lead] == ' ') ++lead;
        if (lead < len) {
            if (indent < 0) indent = static_cast<int>(lead);
            else if (static_cast<int>(lead) < indent) return false;
        }
        lines.emplace_back(t);
        return lines.size() < kMaxBlockLines;
    };
    walk_text_lines(start, visit);
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    if (lines.empty()) return made;
    for (std::string& l : lines) l.erase(0, std::min<size_t>(l.size(), static_cast<size_t>(std::max(indent, 0))));
    if (const Value* v = text_of_file_lines(lines)) copy_value(&made, v);
    return made;
}

Value new_window_structure() {
    Value v{};
    Image* s = create_object(2, T_STRUCT, nullptr, nullptr, "Window Struct");
    if (!s) return v;
    s->count = 2;
    stoklong_plain("kelp", &s->elements[0].label);
    copy_value(&v, &s->head);
    return v;
}

}  // namespace

Placement place_window(const PlaceRequest& given, int screen_rows, int screen_cols) {
    // Numbers far off the screen all end at its edges: bounded before the arithmetic.
    constexpr int kFar = 1 << 20;
    PlaceRequest q = given;
    for (int* v : {&q.row, &q.col, &q.rows, &q.width, &q.menu_rows}) *v = std::clamp(*v, -kFar, kFar);
    q.menu_rows = std::max(q.menu_rows, 0);
    int rows = q.rows > 0 ? q.rows : kDefaultRows;
    int width = q.width > 0 ? q.width : kDefaultWidth;
    width = std::max(width, q.title_length + 4);
    int row = q.row, col = q.col;
    if (row < 0) row = screen_rows + row - rows + 2;
    if (col < 0) col = screen_cols + col - width + 2;
    if (row == 0) {
        row = q.has_previous ? q.previous_top + 1 + 3 : (screen_rows - rows - q.menu_rows) / 2;
        if (row > screen_rows - rows - q.menu_rows - 1) row = 1;
    }
    if (col == 0) {
        col = q.has_previous ? q.previous_left + 1 + 9 : (screen_cols - width) / 2;
        if (col > screen_cols - width - 1) col = 2;
    }
    // The clamps, each lower bound giving way to the screen (a title longer than the screen
    // allows, many menu rows) and nothing below 1.
    rows = std::max(std::min(rows + q.menu_rows, screen_rows - 2) - q.menu_rows, 1);
    width = std::max(std::min(std::max(width, q.title_length + 4), screen_cols - 2), 1);
    row = std::clamp(row, 1, std::max(screen_rows - rows - q.menu_rows - 1, 1));
    col = std::clamp(col, 1, std::max(screen_cols - width - 1, 1));
    return Placement{row - 1, col - 1, rows, width};
}

OpenRequest open_request_from_arguments(Value* const* args, int count, const Value* block) {
    OpenRequest q;
    std::vector<Value> given;
    for (int k = 0; k < std::min(count, 6); ++k) {
        Value v{};
        if (args[k]) deref_value(args[k], &v);
        given.push_back(v);
    }
    for (size_t k = 0; k < given.size(); ++k)
        if (is_text(given[k])) {
            q.text = given[k];
            given.erase(given.begin() + static_cast<long>(k));
            break;
        }
    given.resize(6);
    if (is_null(&q.text) && block) {
        Value b{};
        deref_value(block, &b);
        if (is_text(b)) {
            q.text = text_of_block(b);
            q.owns_text = !is_null(&q.text);
        }
    }
    if (is_structure(given[0])) q.structure = given[0];
    else if (!is_null(&given[0])) q.title = printed_text(&given[0], kTitleLimit);
    q.row = int_of(&given[1]);
    q.col = int_of(&given[2]);
    q.rows = int_of(&given[3]);
    q.width = int_of(&given[4]);
    q.level = int_of(&given[5]);
    if (!is_null(&q.structure)) {
        const Value& s = q.structure;
        if (const Value* v = given_field(s, "title")) q.title = printed_text(v, kTitleLimit);
        if (const Value* v = given_field(s, "row")) q.row = int_of(v);
        if (const Value* v = given_field(s, "col")) q.col = int_of(v);
        if (const Value* v = given_field(s, "len")) q.rows = int_of(v);
        if (const Value* v = given_field(s, "wid")) q.width = int_of(v);
        if (const Value* v = given_field(s, "level")) q.level = int_of(v);
        if (const Value* v = given_field(s, "magic")) q.magic = !is_null(v);
        if (const Value* v = given_field(s, "flrco")) q.flrco = text_copy(v);
        if (const Value* v = given_field(s, "type")) q.type_name = text_copy(v);
        if (const Value* v = given_field(s, "text"); v && is_text(*v)) {
            if (q.owns_text) delete_object(&q.text);
            copy_value(&q.text, v);   // (a copy: v is the memory form itself)
            q.owns_text = false;
        }
    }
    return q;
}

TextWindow* open_text_window(const OpenRequest& q) {
    RunState& rs = run();
    TextWindow* previous = current_window();
    auto made = std::make_unique<TextWindow>();
    TextWindow& w = *made;
    w.serial = ++g_serial;
    w.level = q.level == 0 ? rs.stack_level : (q.level < 0 ? 0 : q.level);
    // The justification: 'P' (or 'p') is 'o' with the text coloured as method source.
    char j = q.flrco.empty() ? 'l' : q.flrco[0];
    if (j >= 'A' && j <= 'Z') j = static_cast<char>(j + 32);
    if (j == 'p') {
        w.justification = 'o';
        w.program_colours = true;
    } else {
        w.justification = std::string("flrco").find(j) != std::string::npos ? j : 'l';
    }
    w.magic = q.magic;
    w.type_name = q.type_name.empty() ? "text" : q.type_name.substr(0, 20);
    w.host.title = q.title.substr(0, kTitleLimit);
    w.text = q.text;
    if (q.owns_text) w.flags |= TW_OWNS_TEXT;
    keep_stored(&w.text);

    TextWindow* t = push_window(std::move(made));
    if (!t) {
        if (q.owns_text) delete_object(&w.text);
        return nullptr;
    }
    uint32_t serial = t->serial;
    if (!is_null(&q.structure)) {
        t->structure = q.structure;
    } else if (rs.running()) {
        t->structure = new_window_structure();
        t->owns_structure = !is_null(&t->structure);
    }
    keep_stored(&t->structure);
    note_stack_change(t->job);

    // The definition at the head of the text makes the window's items, menus and settings;
    // the size is what the rest of the text and the items ask for.
    int rows = q.rows, width = q.width;
    if (!is_null(&t->text)) {
        std::vector<std::string> lines = text_lines(t->text, 0, kMaxBlockLines);
        Definition d = parse_definition(lines);
        t->rest_line = d.rest;
        apply_definition(*t, d.records);
        if (!window_still_open(t, serial)) return nullptr;
        build_window_menus(*t);
        if (!window_still_open(t, serial)) return nullptr;
        make_menu_bar(*t);
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(d.rest, lines.size())));
        t->line_count = static_cast<int>(lines.size());
        TextMeasure m = measure_text(lines, t->magic, std::max(width, 0), std::max(width, 0));
        if (!window_still_open(t, serial)) return nullptr;
        if (width == 0) width = std::max(m.width, t->items.max_col);
        if (rows == 0) rows = std::min(std::max(m.rows, t->items.max_row), grid_metrics().screen_rows);
    }
    PlaceRequest pr;
    pr.row = q.row;
    pr.col = q.col;
    pr.rows = rows;
    pr.width = width;
    pr.menu_rows = t->host.menu_rows;
    pr.title_length = static_cast<int>(t->host.title.size());
    if (previous) {
        pr.has_previous = true;
        pr.previous_top = previous->host.top;
        pr.previous_left = previous->host.left;
    }
    const GridMetrics& g = grid_metrics();
    Placement p = place_window(pr, g.screen_rows, g.screen_cols);
    t->host.top = p.top;
    t->host.left = p.left;
    t->host.rows = p.rows;
    t->host.width = p.width;
    t->host.type = window_type_index(t->type_name);
    t->host.idle = idle_step;
    t->host.bring_back = bring_back_cells;
    t->host.allocate(normal_attribute(*t));
    write_open_fields(*t);

    if (!run_window_method(*t, "before")) {
        if (window_still_open(t, serial)) close_window(*t);
        return nullptr;
    }
    if (!window_still_open(t, serial)) return nullptr;
    if (t->is_moved_out()) bring_in(*t);
    if (!create_host_window(t->host)) {
        close_window(*t);
        return nullptr;
    }
    t->flags |= TW_SHOWN | TW_BUSY;
    bool display = run_window_method(*t, "display");
    if (!window_still_open(t, serial)) return nullptr;
    if (t->is_moved_out()) bring_in(*t);
    if (display) {
        draw_window_text(*t);
        if (t->drawn_menu) draw_menu(*t, *t->drawn_menu);
        if (!t->items.items.empty()) draw_items(*t, true);
        if (!window_still_open(t, serial)) return nullptr;
        draw_message_line(t->host, true);
        t->flags |= TW_DISPLAYED;
    }
    t->flags &= static_cast<uint16_t>(~TW_BUSY);
    sync_live_fields(*t);
    return t;
}

}  // namespace kelp
