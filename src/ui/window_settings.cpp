/*
 * Turns the program's choices of colour, justification and message into the fields that writing
 * uses, and finds a window type by name. select_attribute stores a slot rather than a colour, and
 * writing_attribute looks the colour up at each call, so a new custom colour reaches later writes
 * in other windows of the type that use that slot, while cells already written keep theirs.
 */
#include "ui/window_settings.h"

#include "base/config.h"
#include "base/errors.h"
#include "lib/ini.h"
#include "object/value_access.h"
#include "ui/magic_text.h"

namespace kelp {

namespace {

// The custom colour while the configuration holds no window type.
uint8_t g_custom_without_types = 0;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string printed_text(const Value* v, size_t limit) { return print_text(v, limit); }

uint8_t normal_attribute(const TextWindow& w) { return type_colour(w.host.type, CLR_NORMAL); }

uint8_t writing_attribute(const TextWindow& w) {
    if (w.colour_slot != CLR_CUSTOM) return type_colour(w.host.type, w.colour_slot);
    const Config& c = config();
    uint8_t custom = (c.schemes && w.host.type >= 0 && w.host.type < c.scheme_count)
                         ? c.schemes[w.host.type].attr[CLR_CUSTOM]
                         : g_custom_without_types;
    // A custom colour of 0 stands for none given yet.
    return custom ? type_colour(w.host.type, CLR_CUSTOM) : normal_attribute(w);
}

void select_attribute(TextWindow& w, const Value* choice) {
    std::string t = text_copy(choice);
    // The text is kept as given; the error branch below replaces it with 0 to match the normal
    // slot.
    w.attr_text = t;
    // The slash is tested first, so n/b is a pair and not the slot of n.
    if (t.find('/') != std::string::npos) {
        uint8_t a = parse_colour(t.c_str());
        Config& c = config();
        if (c.schemes && w.host.type >= 0 && w.host.type < c.scheme_count) c.schemes[w.host.type].attr[CLR_CUSTOM] = a;
        else g_custom_without_types = a;
        w.colour_slot = CLR_CUSTOM;
        return;
    }
    // An empty text becomes 0, matches no case and ends in error 802.
    switch (lower(t.empty() ? 0 : t[0])) {
    case '0':
    case '1':
    case 'n': w.colour_slot = CLR_NORMAL; return;
    case '2':
    case 'l': w.colour_slot = CLR_LOW; return;
    case '3': w.colour_slot = CLR_MEDIUM; return;
    case '4': w.colour_slot = CLR_HIGH; return;
    case '5':
    case 'h': w.colour_slot = CLR_BOLD; return;
    case 'b': w.colour_slot = CLR_CUSTOM; return;
    default:
        raise_error(802, t.c_str());
        w.colour_slot = CLR_NORMAL;
        w.attr_text.assign(1, '0');
        return;
    }
}

void select_justification(TextWindow& w, const Value* choice) {
    std::string t = text_copy(choice);
    char c = lower(t.empty() ? 0 : t[0]);
    // Cleared before the choice, so method colouring lasts until the next call, even one with a
    // wrong choice.
    w.program_colours = false;
    switch (c) {
    case 'c':
    case 'f':
    case 'l':
    case 'r': w.justification = c; return;
    case 'p':
        // Unlike 'o', this leaves the magic flag as it was.
        w.justification = 'o';
        w.program_colours = true;
        return;
    case 'o':
        w.justification = 'o';
        w.magic = false;
        return;
    default:
        raise_error(805, t.c_str());
        w.justification = 'o';
        return;
    }
}

void set_magic(TextWindow& w, bool on) { w.magic = on; }

std::string set_window_message(TextWindow& w, const Value* message, bool format) {
    return show_window_message(w, format ? printed_text(message, 80) : text_copy(message));
}

std::string show_window_message(TextWindow& w, const std::string& text) {
    std::string before = w.host.message;
    // Up to 80 characters are kept whatever the window's width; without a handle they are stored
    // and not drawn.
    w.host.message = text.size() > 80 ? text.substr(0, 80) : text;
    // A message wider than the window shows as far as the window goes.
    if (w.host.handle) draw_message_line(w.host, true);
    return before;
}

int window_type_index(const std::string& name) {
    const Config& c = config();
    if (!c.schemes || c.scheme_count == 0) return 0;
    bool mono = mono_display();
    auto suits = [&](const ColourScheme& s) { return mono ? s.kind == 'm' : s.kind != 'm'; };
    int other = -1, first_suiting = -1;
    for (int i = 0; i < c.scheme_count; ++i) {
        const ColourScheme& s = c.schemes[i];
        bool named = name_equal(s.name, name.c_str());
        // A suiting type of that name ends the search; the fallbacks count once the list is
        // through. On a colour display with the types text (mono), menu and text (both colour),
        // text gives 2 and help gives 1; without the last type, text gives 0.
        if (named && suits(s)) return i;
        if (named && other < 0) other = i;
        if (suits(s) && first_suiting < 0) first_suiting = i;
    }
    if (other >= 0) return other;
    return first_suiting >= 0 ? first_suiting : 0;
}

}  // namespace kelp
