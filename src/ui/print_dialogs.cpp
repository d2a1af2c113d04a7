/*
 * Builds the two dialogs of printing from the existing menus, windows and input fields, and
 * returns once the user has answered. The file name travels through the element the field is bound
 * to and is read back from there after the window is closed.
 */
#include "ui/print_dialogs.h"

#include <memory>

#include "interp/text_eval.h"
#include "object/value_access.h"
#include "ui/input_field.h"
#include "ui/menu_builtins.h"
#include "ui/menus.h"
#include "ui/text_window.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr char kPrintFileField[] = "Mem:Ptr->Printfile";
constexpr char kPrompt[] = "Print to File ";
constexpr int kFieldWidth = 20;

}  // namespace

int choose_printer_line(const std::vector<std::string>& lines) {
    if (lines.empty()) return -1;
    auto menu = std::make_shared<MenuRecord>();
    menu->array_list = true;
    for (const std::string& line : lines) {
        MenuEntry entry;
        // An empty line becomes one blank, so it keeps a visible entry and the menu's indexes
        // still match those of the lines.
        entry.before = line.empty() ? std::string(" ") : line;
        entry.label_length = static_cast<int>(entry.before.size());
        menu->entries.push_back(std::move(entry));
    }
    return run_pick_menu(menu, "Select Printer", 0, 0, 6, 1);
}

bool ask_print_file_name(std::string* name) {
    OpenRequest q;
    q.title = "Print File";
    q.rows = 3;
    // The prompt has 14 characters, so the width is 2 + 14 + 20 + 2 = 38.
    q.width = 2 + static_cast<int>(sizeof kPrompt - 1) + kFieldWidth + 2;
    TextWindow* w = open_text_window(q);
    if (!w) return false;
    // Kept to tell after editing whether w is still open; without that check a closed window would
    // be closed again.
    uint32_t serial = w->serial;
    move_window_cursor(*w, 1, 1);
    write_window_text(*w, kPrompt, sizeof kPrompt - 1);
    draw_written(*w);
    Value field{};
    stoklong_plain(kPrintFileField, &field);
    FieldRequest r;
    r.field = &field;
    r.row = 2;
    r.col = 2 + static_cast<int>(sizeof kPrompt - 1);
    r.rows = 1;
    r.width = kFieldWidth;
    std::string key;
    if (open_field(*w, r, true)) key = edit_field(*w);
    if (window_still_open(w, serial)) close_window(*w);
    if (TextWindow* now = current_window()) sync_live_fields(*now);
    if (key.empty() || key == "esc_key") return false;
    Value got{};
    eval_string_as_line(kPrintFileField, &got);
    *name = text_copy(&got);
    // An accepted but empty name counts as cancelled.
    return !name->empty();
}

}  // namespace kelp
