// Text windows run from Kelp methods over the headless desktop, for the tests of windows, keys
// and window definitions: the fixture (the window manager's user interface installed, window
// types "text" and "popup", key scripts of one key) and t:snap(), which records what the
// current window shows.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "lib/ini.h"
#include "support/interp.h"
#include "support/record_files.h"
#include "ui/host_window.h"
#include "ui/key_input.h"
#include "ui/key_queue.h"
#include "ui/platform/headless/key_script.h"
#include "ui/platform/keystroke.h"
#include "ui/text_window.h"
#include "ui/window_procedure.h"
#include "ui/window_settings.h"
#include "ui/window_ui.h"

namespace kelp::testing {

// What the current window showed when t:snap() ran: its place, its text rows (trailing spaces
// removed) and message line as the desktop shows them, their attributes, and the windows open.
struct Snap {
    int top = -1, left = -1, rows = 0, width = 0;
    std::vector<std::string> text;
    std::vector<std::vector<uint8_t>> attrs;
    std::string message;
    size_t open = 0;
};
inline std::vector<Snap>& snaps() {
    static std::vector<Snap> s;
    return s;
}

inline platform::Desktop& desktop() { return static_cast<platform::HeadlessPlatform&>(platform::host()).desktop(); }

inline std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline Value* test_snap(Value* const*) {
    Snap s;
    s.open = job_windows(0).size();
    if (TextWindow* w = current_window()) {
        s.top = w->host.top;
        s.left = w->host.left;
        s.rows = w->host.rows;
        s.width = w->host.width;
        for (int r = 0; r <= w->host.rows; ++r) {
            std::string line;
            std::vector<uint8_t> attrs;
            for (int c = 0; c < w->host.width; ++c) {
                platform::Cell cell = desktop().cell(w->host.handle, w->host.menu_rows + r, c);
                line += static_cast<char>(cell.ch);
                attrs.push_back(cell.attr);
            }
            if (r == w->host.rows) {
                s.message = trimmed(line);
            } else {
                s.text.push_back(trimmed(line));
                s.attrs.push_back(attrs);
            }
        }
    }
    snaps().push_back(s);
    return nullptr;
}

inline const BuiltinEntry kSnapBuiltins[] = {
    {"t", "snap", test_snap, 0},
    {nullptr, nullptr, nullptr, 0},
};

// The window types of the tests: "text" (double lines) and "popup" (single lines), both colour.
inline const char* const kTypes[] = {
    "Window=text",         "+Mono/Color=Color",       "+Line Style=double",        "+Normal=Black/Bright White",
    "+Low=Light Blue/Bright White", "+Medium=Blue/Bright White", "+High=Bright White/Blue", "+Bold=Blue/Gray",
    "+Message=Gray/Bright White",   "Window=popup",      "+Mono/Color=Color",           "+Line Style=single",
    "+Normal=Black/Cyan",  "+Message=Blue/Cyan",
};

class TextWindowTest : public InterpFixture<RecordFileTest> {
protected:
    // The colour of a slot of the window type of that name.
    static uint8_t colour(const char* type, int slot) { return type_colour(window_type_index(type), slot); }
    void SetUp() override {
        InterpFixture<RecordFileTest>::SetUp();
        enter_builtin_table(kSnapBuiltins);
        for (const char* line : kTypes) parse_ini_line(line);
        reset_text_windows();
        reset_host_windows();
        clear_keys();
        reset_input_state();
        before_ = set_ui(&window_ui());
        platform::host().set_window_proc(window_procedure);
        snaps().clear();
    }
    void TearDown() override {
        reset_text_windows();
        reset_host_windows();
        clear_keys();
        reset_input_state();
        window_ui().set_text_mirror(nullptr);
        set_ui(before_);
        InterpFixture<RecordFileTest>::TearDown();
    }
    platform::HeadlessPlatform& headless() { return static_cast<platform::HeadlessPlatform&>(platform::host()); }

    // Runs the body as t:start (the lines of `body` indented under its header).
    void run_body(const std::string& body) {
        std::string source = "t:start\n";
        std::istringstream in(body);
        std::string line;
        while (std::getline(in, line)) source += "  " + line + "\n";
        load(source);
        call("t", "start");
    }
    const Snap& snap(size_t k = 0) {
        static Snap none;
        EXPECT_LT(k, snaps().size());
        return k < snaps().size() ? snaps()[k] : none;
    }
    // A key script of one wait and one key: the key arrives `cs` after the program first waits.
    void key_after(uint32_t cs, const char* name = "x_key") {
        std::vector<platform::ScriptEntry> s(1);
        s[0].kind = platform::ScriptEntry::Wait;
        s[0].cs = static_cast<int>(cs);
        platform::ScriptEntry key;
        key.kind = platform::ScriptEntry::Key;
        platform::keystroke_for_name(name, &key.key);
        s.push_back(key);
        headless().set_script(s);
    }

    UiPort* before_ = nullptr;
};

}  // namespace kelp::testing
