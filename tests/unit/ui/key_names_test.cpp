// Key names: every entry of the key name table put as a name (Kbd:Put's translation), the code
// it gives, and the name that code reads as; the rules that name codes outside the table; the
// other rules of Kbd:Put's translation.
#include <gtest/gtest.h>

#include "ui/key_names.h"
#include "ui/key_queue.h"

namespace kelp::testing {
namespace {

constexpr uint16_t S = KEY_SHIFT_BIT, A = KEY_ALT_BIT, C = KEY_CTRL_BIT;

// The key name table, row by row and column by column (plain, alt, ctrl, shift; none where the
// row has 0). `put` is the name given to Kbd:Put ("" where no name reaches the code: a row
// above of the same name has a code for that modifier, and the lookup takes the first);
// `named` is what the code reads as.
struct TableCase {
    const char* put;
    uint16_t code;
    const char* named;
};
constexpr TableCase kTable[] = {
    // "esc"
    {"esc_key", 27, "esc_key"},                    {"alt_esc_key", 601, "alt_esc_key"},
    // "up_arrow", "down_arrow": the shift column holds the plain code, which reads as the plain key.
    {"up_arrow_key", 672, "up_arrow_key"},         {"alt_up_arrow_key", 752, "alt_up_arrow_key"},
    {"ctrl_up_arrow_key", 741, "ctrl_up_arrow_key"}, {"shift_up_arrow_key", 672, "up_arrow_key"},
    {"down_arrow_key", 680, "down_arrow_key"},     {"alt_down_arrow_key", 760, "alt_down_arrow_key"},
    {"ctrl_down_arrow_key", 745, "ctrl_down_arrow_key"}, {"shift_down_arrow_key", 680, "down_arrow_key"},
    // "tab", "back_tab"
    {"tab_key", 9, "tab_key"},                     {"alt_tab_key", 765, "alt_tab_key"},
    {"ctrl_tab_key", 748, "ctrl_tab_key"},         {"back_tab_key", 615, "back_tab_key"},
    // "enter", and the second "enter" row, whose alt code 728 is alt-9 (it reads as alt_9_key).
    {"enter_key", 13, "enter_key"},                {"alt_enter_key", 766, "alt_enter_key"},
    {"ctrl_enter_key", 10, "ctrl_enter_key"},      {"", 728, "alt_9_key"},
    // "backspace" ... "del"
    {"backspace_key", 8, "backspace_key"},         {"alt_backspace_key", 614, "alt_backspace_key"},
    {"ctrl_backspace_key", 127, "ctrl_backspace_key"},
    {"right_arrow_key", 677, "right_arrow_key"},   {"alt_right_arrow_key", 757, "alt_right_arrow_key"},
    {"ctrl_right_arrow_key", 716, "ctrl_right_arrow_key"},
    {"left_arrow_key", 675, "left_arrow_key"},     {"alt_left_arrow_key", 755, "alt_left_arrow_key"},
    {"ctrl_left_arrow_key", 715, "ctrl_left_arrow_key"},
    {"home_key", 671, "home_key"},                 {"alt_home_key", 751, "alt_home_key"},
    {"ctrl_home_key", 719, "ctrl_home_key"},
    {"page_up_key", 673, "page_up_key"},           {"alt_page_up_key", 753, "alt_page_up_key"},
    {"ctrl_page_up_key", 732, "ctrl_page_up_key"},
    {"page_down_key", 681, "page_down_key"},       {"alt_page_down_key", 761, "alt_page_down_key"},
    {"ctrl_page_down_key", 718, "ctrl_page_down_key"},
    {"space_bar", 32, "space_bar"},
    {"end_key", 679, "end_key"},                   {"alt_end_key", 759, "alt_end_key"},
    {"ctrl_end_key", 717, "ctrl_end_key"},
    {"ins_key", 682, "ins_key"},                   {"alt_ins_key", 762, "alt_ins_key"},
    {"ctrl_ins_key", 746, "ctrl_ins_key"},
    {"del_key", 683, "del_key"},                   {"alt_del_key", 763, "alt_del_key"},
    {"ctrl_del_key", 747, "ctrl_del_key"},
    // The punctuation rows; their second rows are reached by code only.
    {"alt_-_key", 730, "alt_-_key"},               {"ctrl_-_key", 742, "ctrl_-_key"},
    {"", 674, "alt_-_key"},                        {"", 31, "ctrl_-_key"},
    {"alt_+_key", 731, "alt_+_key"},               {"ctrl_+_key", 744, "ctrl_+_key"},
    {"", 678, "alt_+_key"},
    {"ctrl_*_key", 750, "ctrl_*_key"},             {"alt_*_key", 655, "alt_*_key"},
    {"alt_/_key", 653, "alt_/_key"},               {"ctrl_/_key", 749, "ctrl_/_key"},
    {"", 764, "alt_/_key"},
    // "5": alt-5 by name is 724 (alt + the digit), so the row's 743 is reached by code only.
    {"", 743, "alt_5_key"},                        {"alt_5_key", 724, "alt_5_key"},
    {"alt_;_key", 639, "alt_;_key"},               {"alt_'_key", 640, "alt_'_key"},
    {"alt_,_key", 651, "alt_,_key"},               {"alt_._key", 652, "alt_._key"},
    {"alt_[_key", 626, "alt_[_key"},               {"alt_]_key", 627, "alt_]_key"},
    {"ctrl_]_key", 29, "ctrl_]_key"},              {"alt_`_key", 641, "alt_`_key"},
    {"alt_\\_key", 643, "alt_\\_key"},             {"ctrl_\\_key", 28, "ctrl_\\_key"},
    // "f11", "f12"
    {"f11_key", 733, "f11_key"},                   {"alt_f11_key", 739, "alt_f11_key"},
    {"ctrl_f11_key", 737, "ctrl_f11_key"},         {"shift_f11_key", 735, "shift_f11_key"},
    {"f12_key", 734, "f12_key"},                   {"alt_f12_key", 740, "alt_f12_key"},
    {"ctrl_f12_key", 738, "ctrl_f12_key"},         {"shift_f12_key", 736, "shift_f12_key"},
    // "break", the mouse, the controls
    {"ctrl_break_key", 813, "ctrl_break_key"},
    {"left_mouse_button", 800, "left_mouse_button"}, {"right_mouse_button", 801, "right_mouse_button"},
    {"center_mouse_button", 802, "center_mouse_button"}, {"left_mouse_dclick", 803, "left_mouse_dclick"},
    {"right_mouse_dclick", 804, "right_mouse_dclick"}, {"center_mouse_dclick", 805, "center_mouse_dclick"},
    {"windows_command_key", 814, "windows_command_key"},
};

TEST(KeyNameTable, EveryEntryPutAsANameGivesItsCodeWhichReadsAsItsName) {
    for (const TableCase& c : kTable) {
        if (*c.put) {
            EXPECT_EQ(key_code_of_name(c.put), c.code) << c.put;
        }
        EXPECT_EQ(key_name(c.code), c.named) << c.code;
    }
}

// The naming rules before and after the table: characters, the function keys, alt digits, back
// tab, control letters, alt scan codes, the modifier bits, and a code nothing names.
TEST(KeyNames, CodesOutsideTheTableAreNamedByTheirRules) {
    struct Case {
        uint16_t code;
        const char* name;
    } cases[] = {
        {'A', "A_key"},                {'a' | S, "a_key"},             {'x' | A, "alt_x_key"},
        {'X' | A | S, "alt_X_key"},    {'!' | S, "!_key"},             {'5' | C, "ctrl_5_key"},
        {659, "f1_key"},               {668, "f10_key"},               {686, "shift_f3_key"},
        {698, "ctrl_f5_key"},          {713, "alt_f10_key"},           {663 | S, "shift_f5_key"},
        {663 | S | A | C, "alt_ctrl_shift_f5_key"},
        {720, "alt_1_key"},            {729, "alt_0_key"},             {9 | S, "back_tab_key"},
        {9 | S | C, "ctrl_back_tab_key"}, {9 | C, "ctrl_tab_key"},     {1, "ctrl_a_key"},
        {26, "ctrl_z_key"},            {3 | C, "ctrl_c_key"},          {616, "alt_q_key"},
        {645, "alt_x_key"},            {650, "alt_m_key"},             {603, "ctrl_@_key"},
        {32 | S, "shift_space_bar"},   {27 | A, "alt_esc_key"},        {13 | C, "ctrl_enter_key"},
        {672 | C, "ctrl_up_arrow_key"}, {673 | C, "ctrl_page_up_key"},
        // The longest names are whole (none is cut at 24 characters).
        {681 | A | C | S, "alt_ctrl_shift_page_down_key"},
        {677 | A | C | S, "alt_ctrl_shift_right_arrow_key"},
        {130, "\x82_key"},
    };
    for (const Case& c : cases) EXPECT_EQ(key_name(c.code), c.name) << c.code;
}

TEST(KeyNames, NamesPutThroughTheirRules) {
    struct Case {
        const char* name;
        uint16_t code;
    } cases[] = {
        {"a_key", 'a'},               {"A_key", 'A'},               {"__key", '_'},
        {"1_key", '1'},               {"f10_key", 668},             {"F1_KEY", 659},
        {"shift_f1_key", 684},        {"ctrl_f10_key", 703},        {"alt_f1_key", 704},
        {"alt_x_key", 645},           {"ALT_Q_KEY", 616},           {"alt_1_key", 720},
        {"alt_9_key", 728},           {"alt_0_key", 729},           {"alt_=_key", 731},
        {"ctrl_a_key", 1},            {"ctrl_z_key", 26},           {"ctrl_@_key", 603},
        {"shift_a_key", 'A'},         {"shift_ctrl_a_key", 1 | S},  {"ctrl_alt_x_key", 24 | A},
        // Prefixes are taken wherever they stand.
        {"page_ctrl_up_key", 732},
        // The character arithmetic is for letters: other characters keep their codes.
        {"ctrl_1_key", '1' | C},      {"shift_1_key", '1' | S},     {"alt_{_key", '{' | A},
        // No rule: nothing is queued.
        {"no_such_key", 0},           {"shift_tab_key", 0},         {"break_key", 0},
        {"shift_space_bar", 0},       {"alt_left_mouse_button", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(key_code_of_name(c.name), c.code) << c.name;
    // What the mended rules make reads back as the name that made it.
    for (const char* n : {"ctrl_1_key", "alt_{_key", "ctrl_@_key", "alt_0_key", "shift_ctrl_a_key"})
        EXPECT_EQ(key_name(key_code_of_name(n)), n == std::string("shift_ctrl_a_key") ? "ctrl_shift_a_key" : n);
}

}  // namespace
}  // namespace kelp::testing
