// Input fields of every type over the headless desktop: what a date, number or plain field takes
// from typing and what it refuses, the stop at the right edge against scrolling, the value
// committed to the binding, and a number edited in a field of two rows.
#include <gtest/gtest.h>

#include <string>

#include "support/text_windows.h"
#include "ui/input_field.h"

namespace kelp::testing {
namespace {

// t:inp(path, type, flags, width): a one-row field at row 1, column 1 of the current window,
// bound to the field path, edited until a key ends it; the line it holds then, and its column
// offset after a '#'.
Value* test_inp(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    Value path{};
    copy_value(&path, args[0]);
    FieldRequest r;
    r.field = &path;
    r.row = 1;
    r.col = 1;
    r.rows = 1;
    r.width = int_of(args[3]);
    std::string type = text_copy(args[1]);
    r.type = type.empty() ? 0 : type[0];
    r.flags = text_copy(args[2]);
    if (!open_field(*w, r, true)) return nullptr;
    edit_field(*w);
    std::string shown = w->input ? w->input->buffer + "#" + std::to_string(w->input->col_offset) : "none";
    free_field(*w);
    return result_text(shown.c_str());
}

const BuiltinEntry kFieldBuiltins[] = {
    {"t", "inp", test_inp, 4},
    {nullptr, nullptr, nullptr, 0},
};

class InputFieldTest : public TextWindowTest {
protected:
    void SetUp() override {
        TextWindowTest::SetUp();
        enter_builtin_table(kFieldBuiltins);
    }
};

TEST_F(InputFieldTest, TypesAcceptAndRefuseAndTheRightEdgeScrollsOrStops) {
    struct Case {
        const char* type;
        const char* flags;
        int width;
        const char* typed;
        const char* line;   // the line and the column offset
    } cases[] = {
        {"d", "", 12, "12.03.2024", "12.03.2024#0"},
        {"d", "", 12, "1x2/0y3-2Q4", "12/03-24#0"},
        {"n", "", 10, "1,234.5-6a", "1,234.56#0"},
        // Past the right edge: a date or number field stops (as 'w' does), others scroll.
        {"d", "", 4, "12345678", "1234#0"},
        {"n", "", 3, "98765", "987#0"},
        {"", "w", 5, "abcdefg", "abcde#0"},
        {"", "", 5, "abcdefg", "abcdefg#3"},
        {"", "", 5, "ab de", "ab de#1"},
    };
    for (const Case& c : cases) {
        test_log().clear();
        run_body(std::string("New v\nWin:Add('F', 2, 2, 4, 30)\nKbd:Put('") + c.typed +
                 "')\nKbd:Put('enter_key')\nt:log(t:inp('v', '" + c.type + "', '" + c.flags + "', " +
                 std::to_string(c.width) + "))\nWin:Del()");
        EXPECT_EQ(log_joined(), c.line) << c.type << " " << c.flags << " " << c.typed;
    }
}

// The committed line reaches the binding converted by the field's type: a date, a number, the
// text itself; a member of a structure holds it afterwards.
TEST_F(InputFieldTest, TheCommittedValueIsInTheBinding) {
    run_body(
        "New person:p, d, n\n"
        "Win:Add('F', 2, 2, 4, 30)\n"
        "Kbd:Put('12/03/2024')\nKbd:Put('enter_key')\nt:inp('d', 'd', '', 12)\n"
        "Kbd:Put('12.5')\nKbd:Put('enter_key')\nt:inp('n', 'n', '', 8)\n"
        // (The cursor stays where it is inside a field's rectangle: back to its start.)
        "Move:To(1, 1)\nKbd:Put('Smith')\nKbd:Put('enter_key')\nt:inp('p->name', '', '', 8)\n"
        "t:log(Date:Str(d), n + 1, p->name)");
    EXPECT_EQ(log_joined(), "12/03/2024|13.5|Smith");
}

// Line:Inp on a number in a field of two rows makes it a text of the number's line.
TEST_F(InputFieldTest, ANumberInAFieldOfTwoRowsBecomesAText) {
    run_body(
        "New n, k\n"
        "n = 42\n"
        "Win:Add('F', 2, 2, 4, 30)\n"
        // Esc on the changed text asks whether to save it: y answers Yes.
        "Kbd:Put('end_key')\nKbd:Put('7')\nKbd:Put('esc_key')\nKbd:Put('y')\n"
        "k = Line:Inp(n, 1, 1, 2, 10)\n"
        "t:log(k, Text:Len(n), Text:At(n, 1))");
    EXPECT_EQ(log_joined(), "esc_key|1|427");
}

}  // namespace
}  // namespace kelp::testing
