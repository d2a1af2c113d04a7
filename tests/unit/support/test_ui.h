// A user interface for tests: it records what the layers below ask it to show, and answers with
// what the test gives it. Installed for its lifetime.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/ui_port.h"

namespace kelp::testing {

class TestUi : public UiPort {
public:
    TestUi() : before_(set_ui(this)) {}
    ~TestUi() override { set_ui(before_); }
    TestUi(const TestUi&) = delete;
    TestUi& operator=(const TestUi&) = delete;

    // What was shown, one entry a call: "write TEXT", "line", "open TEXT", "message COL TEXT",
    // "close", "redraw", "locked 1", "box TITLE: TEXT", "commit", "window out".
    std::vector<std::string> shown;
    std::string written;   // the texts of write_text and new_line ("\n")

    std::function<const Value*(int, int)> window_text_of, window_structure_of;
    std::function<int()> pending;
    std::function<bool()> editing;
    std::function<bool()> window_to_write;
    std::function<bool(const char*, const char*)> box;

    void write_text(const char* text) override {
        written += text;
        shown.push_back(std::string("write ") + text);
    }
    void new_line() override {
        written += "\n";
        shown.push_back("line");
    }
    void open_message(const char* text) override { shown.push_back(std::string("open ") + text); }
    void write_message(int column, const char* text) override {
        shown.push_back("message " + std::to_string(column) + " " + text);
    }
    void close_message() override { shown.push_back("close"); }
    void redraw_windows() override { shown.push_back("redraw"); }
    void locked_message(bool show) override { shown.push_back(show ? "locked 1" : "locked 0"); }
    void commit_input_field() override { shown.push_back("commit"); }
    bool write_out_window() override {
        shown.push_back("window out");
        return window_to_write ? window_to_write() : false;
    }
    int pending_input() override { return pending ? pending() : 0; }
    bool input_being_edited() override { return editing ? editing() : false; }
    const Value* window_text(int job, int w) override { return window_text_of ? window_text_of(job, w) : nullptr; }
    const Value* window_structure(int job, int w) override {
        return window_structure_of ? window_structure_of(job, w) : nullptr;
    }
    bool error_box(const char* title, const char* text) override {
        shown.push_back(std::string("box ") + title + ": " + text);
        return box ? box(title, text) : false;
    }

private:
    UiPort* before_;
};

}  // namespace kelp::testing
