#include "ui/message_box.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/deletion.h"
#include "object/text.h"
#include "object/value_access.h"
#include "ui/host_window.h"
#include "ui/item_display.h"
#include "ui/item_loop.h"
#include "ui/key_names.h"
#include "ui/text_window.h"
#include "ui/window_definition.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_settings.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr size_t kKindLimit = 20;
constexpr size_t kTitleLimit = 80;
constexpr int kLeastWidth = 30;
constexpr int kButtonWidth = 10;

enum class Buttons : uint8_t { Ok, OkCancel, YesNo, NoYes, Unknown };

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

Buttons buttons_of(const std::string& kind) {
    if (contains(kind, "cancel")) return Buttons::OkCancel;
    if (contains(kind, "yes")) return Buttons::YesNo;
    if (contains(kind, "no")) return Buttons::NoYes;
    if (kind.empty() || contains(kind, "ok")) return Buttons::Ok;
    return Buttons::Unknown;
}

std::string button_line(const char* label, int row, int col, const char* action) {
    char line[160];
    std::snprintf(line, sizeof line, "button:\"%s\" row:%d col:%d len:3 wid:%d Action:\"%s\"", label, row, col,
                  kButtonWidth, action);
    return line;
}

constexpr const char* kConfirm = "Return (Null)";
constexpr const char* kLeave = "Return ('esc_key')";

// The button definition lines for a window `width` wide, on row `row`.
std::vector<std::string> button_lines(Buttons b, int row, int width) {
    int first = (width - 20) / 4 + 1, second = width - (width - 20) / 4 - 9;
    switch (b) {
    case Buttons::OkCancel: return {button_line("&Ok", row, first, kConfirm), button_line("&Cancel", row, second, kLeave)};
    case Buttons::YesNo: return {button_line("&Yes", row, first, kConfirm), button_line("&No", row, second, kLeave)};
    case Buttons::NoYes: return {button_line("&No", row, first, kLeave), button_line("&Yes", row, second, kConfirm)};
    default: return {button_line("&Ok", row, std::max(width / 2 - 4, 1), kConfirm)};
    }
}

}  // namespace

MessageAnswer show_message_box(const std::string& title, const std::string& kind_given, const Value* text,
                               const std::vector<std::string>& given_lines, bool* alt_x) {
    if (alt_x) *alt_x = false;
    std::string kind = lowered(kind_given.substr(0, kKindLimit));
    Buttons b = buttons_of(kind);
    if (b == Buttons::Unknown) {
        raise_error(801, kind_given.c_str());
        return MessageAnswer::NotShown;
    }
    OpenRequest q;
    q.title = title.substr(0, kTitleLimit);
    q.type_name = contains(kind, "!") || contains(kind, "stop") ? "error" : "message";
    q.flrco = "l";
    q.level = -1;
    std::vector<std::string> lines = given_lines;
    if (text && !is_null(text)) {
        copy_value(&q.text, text);
        lines = text_lines(*text, 0, 4096);
    } else {
        if (lines.empty()) lines.push_back("");
        Value* made = text_of_file_lines(lines);
        if (made) copy_value(&q.text, made);
        q.owns_text = !is_null(&q.text);
    }
    // Nobody is there to answer (a headless run without a key script): the backend takes the
    // message (to standard error), and the default button answers.
    if (platform::has_host() && platform::host().answers_boxes_itself()) {
        std::string joined;
        for (const std::string& l : lines) joined += (joined.empty() ? "" : "\n") + l;
        platform::host().message_box(q.title, joined, platform::MessageBoxKind::Ok, platform::MessageBoxIcon::Exclamation);
        if (q.owns_text) delete_object(&q.text);
        return b == Buttons::NoYes ? MessageAnswer::No : MessageAnswer::Yes;
    }
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, static_cast<int>(l.size()));
    const GridMetrics& g = grid_metrics();
    q.width = std::max({widest, static_cast<int>(q.title.size()) + 4, kLeastWidth});
    q.rows = static_cast<int>(lines.size()) + 4;
    // Centred; a box larger than the screen starts at its edge (a negative place would count
    // from the other side).
    q.row = std::max((g.screen_rows - q.rows) / 2 + 1, 1);
    q.col = std::max((g.screen_cols - q.width) / 2 + 1, 1);
    TextWindow* w = open_text_window(q);
    if (!w) return MessageAnswer::NotShown;
    uint32_t serial = w->serial;
    // The buttons go by the size the window got (the screen may have clamped it).
    Definition d = parse_definition(button_lines(b, std::max(w->host.rows - 1, 1), w->host.width));
    apply_definition(*w, d.records);
    if (!window_still_open(w, serial)) return MessageAnswer::No;
    std::string key = run_items(*w);
    bool confirmed = !key.empty() && key != "esc_key" && last_key_name() != "esc_key";
    if (alt_x) *alt_x = key == "alt_x_key" || last_key_name() == "alt_x_key";
    if (window_still_open(w, serial)) close_window(*w);
    if (TextWindow* now = current_window()) sync_live_fields(*now);
    return confirmed ? MessageAnswer::Yes : MessageAnswer::No;
}

namespace {

std::string text_argument(const Value* v) { return v && !is_null(v) ? text_copy(v) : std::string(); }

// Msg:Add(Title, Kind, Text): by position, the first text among them the message (ending the
// list); without one, the block indented under the call.
Value* msg_add(Value* const* args) {
    std::string given[3];
    const Value* message = nullptr;
    Value block_text{};
    std::vector<std::string> lines;
    for (int k = 0; k < 3; ++k) {
        const Value* a = args[k];
        if (a && !is_null(a) && text_object_of(a)) {
            message = a;
            break;
        }
        given[k] = text_argument(a);
    }
    if (!message && !given[2].empty()) {
        // A string as the third argument is the message too, one line per line.
        std::string line;
        for (char c : given[2]) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        lines.push_back(line);
    }
    bool owns = false;
    if (!message && lines.empty() && args[3] && !is_null(args[3])) {
        OpenRequest b = open_request_from_arguments(nullptr, 0, args[3]);
        block_text = b.text;
        owns = b.owns_text;
        if (!is_null(&block_text)) message = &block_text;
    }
    MessageAnswer a = show_message_box(given[0], given[1], message, lines);
    if (owns) delete_object(&block_text);
    return a == MessageAnswer::Yes ? result_true() : nullptr;
}

}  // namespace

const BuiltinEntry kMessageBuiltins[] = {
    {"msg", "add", msg_add, 4},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
