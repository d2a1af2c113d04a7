#include "ui/menu_builtins.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/errors.h"
#include "interp/text_eval.h"
#include "object/array.h"
#include "object/image.h"
#include "object/value_access.h"
#include "ui/drawn_menu.h"
#include "ui/host_window.h"
#include "ui/text_window.h"
#include "ui/window_open.h"
#include "ui/window_settings.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr size_t kLabelLimit = 80;
constexpr int kFar = 1 << 20;

// The array an argument names (found again each time: reading an element may move images).
Image* array_of(const Value* arg) {
    Value* r = resolve(arg);
    if (!r || r->type() != T_ARRAY || !(r->tf() & F_HEAD) || r->datum() == 0) return nullptr;
    Image* im = image_of(r);
    return is_array_image(im) ? im : nullptr;
}

Value* esc_key() { return result_text("esc_key"); }

}  // namespace

int run_pick_menu(const std::shared_ptr<MenuRecord>& menu, const std::string& title, int row, int col, int len,
                  int choice) {
    lay_out_drawn_menu(*menu);
    const GridMetrics& g = grid_metrics();
    int rows = len > 0 ? std::min(len, menu->rows) : menu->rows;
    menu->rows = std::clamp(rows, 1, std::max(g.screen_rows - 2, 1));
    choice = std::clamp(choice, 1, static_cast<int>(menu->entries.size()));

    OpenRequest q;
    q.type_name = "menubox";
    q.title = title;
    q.row = row;
    q.col = col;
    q.rows = menu->rows;
    q.width = menu->width;
    TextWindow* w = open_text_window(q);
    if (!w) return -1;
    uint32_t serial = w->serial;
    w->drawn_menu = menu;
    // A window narrower than the labels (a long title widens it) shows the menu across it.
    menu->width = std::max(menu->width, w->host.width);
    set_choice(*menu, choice - 1, 1);
    MenuRun r = run_menu_level(*w, *menu, false);
    if (window_still_open(w, serial)) close_window(*w);
    if (TextWindow* now = current_window()) sync_live_fields(*now);
    if (r.outcome != MenuOutcome::Chosen || r.index < 0 || r.index >= static_cast<int>(menu->entries.size()))
        return -1;
    return r.index;
}

namespace {

Value* arr_pick(Value* const* args) {
    Image* a = array_of(args[0]);
    if (!a) {
        raise_error(607);
        return esc_key();
    }
    int32_t length = array_length(a);
    if (length <= 0) return result_int(0);
    std::string show = is_null(args[1]) ? std::string() : text_copy(args[1]);
    auto menu = std::make_shared<MenuRecord>();
    menu->array_list = true;
    for (int32_t i = 1; i <= length; ++i) {
        Image* now = array_of(args[0]);
        if (!now) break;
        Element* e = array_element_if_present(now, i);
        MenuEntry entry;
        if (e) copy_value(&entry.value, &e->value);
        std::string label;
        if (show.empty()) {
            label = printed_text(&entry.value, kLabelLimit);
        } else {
            Value shown{};
            eval_string_with_variable(show.c_str(), "element", &entry.value, &shown);
            label = printed_text(&shown, kLabelLimit);
        }
        // Every element can be chosen, an empty one too.
        entry.before = label.empty() ? std::string(" ") : label;
        entry.label_length = static_cast<int>(entry.before.size());
        menu->entries.push_back(std::move(entry));
    }
    if (menu->entries.empty()) return result_int(0);
    int index = run_pick_menu(menu, is_null(args[2]) ? std::string() : printed_text(args[2], kLabelLimit),
                              std::clamp(int_of(args[3]), -kFar, kFar), std::clamp(int_of(args[4]), -kFar, kFar),
                              std::clamp(int_of(args[5]), -kFar, kFar), std::clamp(int_of(args[6]), -kFar, kFar));
    if (index < 0) return esc_key();
    Value* out = builtin_result();
    copy_value(out, &menu->entries[static_cast<size_t>(index)].value);
    return is_null(out) ? nullptr : out;
}

}  // namespace

const BuiltinEntry kMenuBuiltins[] = {
    {"arr", "pick", arr_pick, 7},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
