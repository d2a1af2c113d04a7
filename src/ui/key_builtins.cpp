/*
 * Gives programs the kbd built-ins for reading, queueing and inspecting keys. Kbd:Get leaves the
 * work to run_items when the current window has a drawn menu or focusable items, and otherwise
 * reads a single key. Kbd:Put first unfolds its argument into strings and then queues the keys of
 * each.
 */
#include "ui/key_builtins.h"

#include <string>
#include <vector>

#include "object/array.h"
#include "object/image.h"
#include "object/text.h"
#include "object/value_access.h"
#include "ui/drawn_menu.h"
#include "ui/host_window.h"
#include "ui/item_loop.h"
#include "ui/key_input.h"
#include "ui/key_names.h"
#include "ui/key_reading.h"
#include "ui/text_window.h"
#include "ui/waits.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

Value* read_result(KeyRead how, const std::string& name) {
    switch (how) {
    case KeyRead::Handled: return result_true();
    case KeyRead::Name: return result_text(name.c_str());
    case KeyRead::None: return nullptr;
    }
    return nullptr;
}

Value* kbd_get(Value* const* args) {
    TextWindow* w = current_window();
    uint32_t serial = w ? w->serial : 0;
    // Stays 0 when no style was given, so the caret is only put back if it was changed.
    char before = 0;
    if (w) {
        draw_written(*w);
        std::string style = is_null(args[0]) ? std::string() : text_copy(args[0]);
        if (!style.empty()) before = set_caret_style(style[0]);
        show_caret(true);
    }
    std::string name;
    KeyRead how = KeyRead::None;
    // A window with a menu drawn in it runs the menu, one with items its items; the last key is
    // the result.
    if (w && (w->drawn_menu || has_focusable_items(*w))) {
        // An empty name means the items ended without a key, which the program sees as null.
        name = run_items(*w);
        how = name.empty() ? KeyRead::None : KeyRead::Name;
    } else {
        how = read_key_as_name(&name);
    }
    // Reading keys can run program code that closes the window, so `w` is used again only after
    // this test.
    if (w && window_still_current(w, serial)) {
        if (before) set_caret_style(before);
        sync_live_fields(*w);
    }
    return read_result(how, name);
}

// The keys one element stands for.
void queue_keys_of(const std::string& element) {
    // "enter_key" is looked up as one code and "abc" gives three keys, while "a_b" counts as a
    // name and not as three characters.
    if (element.find('_') != std::string::npos) {
        if (uint16_t code = key_code_of_name(element)) queue_key(code);
        return;
    }
    for (char c : element)
        if (c) queue_key(static_cast<uint8_t>(c));
}

// The texts a Kbd:Put argument holds: a text's lines, an array's elements, or the one string.
std::vector<std::string> put_elements(const Value* arg) {
    std::vector<std::string> out;
    if (is_null(arg)) return out;
    Value v{};
    copy_value(&v, arg);
    if (Image* text = v.type() == T_TEXT ? text_object_of(&v) : nullptr) {
        auto visit = [&](Image* line) {
            out.emplace_back(text_line_of(line));
            return true;
        };
        walk_text_lines(text_first_line(text), visit);
        return out;
    }
    // An array is found again for each element (reading one may move the others' images).
    auto array = [&]() -> Image* {
        // A value that is not a live array gives null here, and the argument is then taken as one
        // string.
        Value* r = resolve(arg);
        if (!r || !r->is_object_type() || !(r->tf() & F_HEAD) || r->datum() == 0) return nullptr;
        Image* im = image_of(r);
        return is_array_image(im) ? im : nullptr;
    };
    if (Image* a = array()) {
        int32_t length = array_length(a);
        for (int32_t i = 1; i <= length; ++i) {
            Image* now = array();
            // The array went while its elements were read; those gathered so far are still queued.
            if (!now) break;
            Element* e = array_element_if_present(now, i);
            if (!e) continue;
            // Copied out of the array first, because text_copy may move the images.
            Value element{};
            copy_value(&element, &e->value);
            out.push_back(text_copy(&element));
        }
        return out;
    }
    out.push_back(text_copy(&v));
    return out;
}

Value* kbd_put(Value* const* args) {
    for (const std::string& e : put_elements(args[0])) queue_keys_of(e);
    return result_true();
}

Value* kbd_hit(Value* const*) {
    poll_for_input();
    QueuedKey key;
    // poll_key gives 0 when the run is ending, and turns a mouse button still held into a repeated
    // press; peek_key leaves the key in place.
    if (!poll_key() || !peek_key(&key)) return nullptr;
    return result_text(queued_key_name(key).c_str());
}

Value* kbd_got(Value* const*) { return result_text(last_key_name().c_str()); }

Value* kbd_bye(Value* const*) {
    // Waiting events are dispatched before the queue is emptied, so keys typed but not yet queued
    // are dropped too.
    forget_keys();
    return result_true();
}

}  // namespace

// Each row holds the two parts of the name, the function and its number of arguments; the null row
// ends the table.
const BuiltinEntry kKeyBuiltins[] = {
    {"kbd", "bye", kbd_bye, 0},
    {"kbd", "get", kbd_get, 1},
    {"kbd", "got", kbd_got, 0},
    {"kbd", "hit", kbd_hit, 0},
    {"kbd", "put", kbd_put, 1},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
