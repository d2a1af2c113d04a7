// A small program that drives the host windows as the text windows will: it opens host windows
// at grid positions, draws runs of cells and waits for keys, showing on each window's message
// line the key codes it took. The headless screen tests, the terminal tests and the tmux smoke
// test run it.
//
//   kelp_ui_driver [--headless] [--keys FILE] [--screen FILE] SCENARIO
//
// Scenarios: "windows" (three overlapping windows, box lines; esc closes the top window,
// alt_x_key ends), "pauses" (pauses of 30 and 100 cs, telling whether a key cut them short),
// "hang" (waits for keys and never ends by itself), "tall" (a 22-row window at the top with a
// menu bar; any key ends).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "base/config.h"
#include "base/memory.h"
#include "base/run_state.h"
#include "interp/startup.h"
#include "lib/ini.h"
#include "ui/host_ui.h"
#include "ui/host_window.h"
#include "ui/key_queue.h"
#include "ui/platform/backend.h"
#include "ui/waits.h"

using namespace kelp;

namespace {

std::vector<std::unique_ptr<HostWindow>> g_open;

// Writes text into the window's buffers at a 0-based text cell and draws it.
void put(HostWindow& w, int row, int col, const std::string& text, int slot = CLR_NORMAL) {
    uint8_t attr = type_colour(w.type, slot);
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < w.width; ++i) {
        size_t at = static_cast<size_t>(row) * w.width + col + i;
        w.chars[at] = static_cast<uint8_t>(text[i]);
        w.attrs[at] = attr;
    }
    repaint(w, row, col, 1, static_cast<int>(text.size()));
}

HostWindow& open(const std::string& title, int top, int left, int rows, int width, platform::MenuId menu = 0,
                 int type = 0) {
    auto w = std::make_unique<HostWindow>();
    w->title = title;
    w->top = top;
    w->left = left;
    w->rows = rows;
    w->width = width;
    w->type = type < config().scheme_count ? type : 0;
    w->allocate(type_colour(w->type, CLR_NORMAL));
    w->cursor_style = 'l';
    w->menu_bar = menu;
    g_open.push_back(std::move(w));
    HostWindow& h = *g_open.back();
    create_host_window(h);
    return h;
}

void close_top() {
    if (g_open.empty()) return;
    destroy_host_window(*g_open.back());
    g_open.pop_back();
}

void say(HostWindow& w, const std::string& message) {
    w.message = message;
    draw_message_line(w, true);
}

// Headless runs also list the codes taken on standard output.
bool g_log = false;

std::string code_text(uint16_t code) {
    if (g_log) std::printf("key %u\n", static_cast<unsigned>(code));
    return "key " + std::to_string(code);
}

void windows() {
    HostWindow& a = open("First", 1, 2, 6, 30);
    put(a, 0, 1, "The first window");
    for (int r = 1; r < 6; ++r) {
        put(a, r, 3, "\xB3");   // single vertical line
        put(a, r, 5, "\xBA");   // double vertical line
    }
    say(a, "esc closes, alt-x ends");
    HostWindow& b = open("Second", 4, 20, 5, 34);
    put(b, 0, 1, "Over the first one");
    put(b, 2, 1, "Bright \xDB\xB2\xB1\xB0 box \xC4\xC5\xC4", CLR_HIGH);
    HostWindow& c = open("Third", 11, 40, 4, 30, 0, 1);
    put(c, 0, 1, "The current window");
    set_cursor_position(1, 1);
    for (;;) {
        uint16_t code = wait_for_key();
        if (code == 0) break;
        std::string text = code_text(code);
        if (code == kAltXCode || code == (KEY_ALT_BIT | 'x')) break;
        if (code == kEscCode) {
            close_top();
            if (g_open.empty()) break;
            say(*g_open.back(), "esc closed a window");
            continue;
        }
        say(*g_open.back(), text);
    }
    (void)c;
}

// A pause as text windows make it: the marker on the message line while it runs.
bool paused(HostWindow& w, uint32_t cs) {
    w.paused = true;
    draw_message_line(w, true);
    bool cut = wait_timed(cs);
    w.paused = false;
    draw_message_line(w, true);
    return cut;
}

void pauses() {
    HostWindow& w = open("Pauses", 3, 10, 4, 40);
    put(w, 0, 1, "Pausing 30 cs, then 100 cs");
    bool cut30 = paused(w, 30);
    put(w, 1, 1, std::string("30 cs: ") + (cut30 ? "cut short" : "waited out"));
    say(w, code_text(wait_for_key()));
    bool cut100 = paused(w, 100);
    put(w, 2, 1, std::string("100 cs: ") + (cut100 ? "cut short" : "waited out"));
    say(w, code_text(wait_for_key()));
    // The next key ends the run.
    code_text(wait_for_key());
}

void hang() {
    HostWindow& w = open("Never ends", 5, 5, 3, 40);
    put(w, 0, 1, "Takes every key and waits again");
    for (;;) {
        uint16_t code = wait_for_key();
        if (code == 0) break;
        say(w, code_text(code));
    }
}

void tall() {
    platform::MenuId menu = platform::host().create_menu(
        {{"&File", "", 1, 0, false, false}, {"&Edit", "", 2, 0, false, false}}, false);
    HostWindow& w = open("Tall", 0, 0, 22, 78, menu);
    for (int r = 0; r < 22; ++r) put(w, r, 0, "row " + std::to_string(r + 1));
    say(w, "a key ends");
    wait_for_key();
}

}  // namespace

int main(int argc, char** argv) {
    platform::BackendOptions backend;
    std::string scenario;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") backend.headless = true;
        else if (a == "--keys" && i + 1 < argc) backend.keys_file = argv[++i];
        else if (a == "--screen" && i + 1 < argc) backend.screen_file = argv[++i];
        else scenario = a;
    }
    std::string error;
    if (!platform::start_platform(backend, &error)) {
        std::fprintf(stderr, "kelp_ui_driver: %s\n", error.c_str());
        return 2;
    }
    g_log = std::strcmp(platform::host().name(), "headless") == 0;
    connect_layers();
    connect_user_interface();
    set_ini_file_override("kelp.ini");
    std::string none;
    initialise(&none);
    if (scenario == "windows") windows();
    else if (scenario == "pauses") pauses();
    else if (scenario == "hang") hang();
    else if (scenario == "tall") tall();
    else std::fprintf(stderr, "kelp_ui_driver: no scenario \"%s\"\n", scenario.c_str());
    while (!g_open.empty()) close_top();
    shutdown();
    int code = run().exit_code;
    platform::stop_platform();
    memory_release_all();
    return code;
}
