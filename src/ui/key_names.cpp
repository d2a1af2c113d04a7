/*
 * Turns a 16-bit key code into the name that scripts and menus use for it. key_name splits off the
 * modifier bits, finds a base name from numeric ranges or, failing those, from the table, and then
 * puts prefixes and suffix around it. Some codes imply a modifier by their number alone, so a
 * branch may switch a flag on or off before the prefixes are built. The last key name is separate
 * state that key_name leaves alone, so a key can be named without being recorded as taken.
 */
#include "ui/key_names.h"

#include "ui/key_queue.h"

namespace kelp {

namespace {

// One name with the codes it has plain and under each modifier. A match in the alt, ctrl or shift
// column adds that modifier: 752 is in the alt column of up_arrow and gives alt_up_arrow_key.
struct KeyRow {
    const char* name;
    uint16_t plain, alt, ctrl, shift;
};

// Looked up from the first row down; 0 is no code.
constexpr KeyRow kKeyRows[] = {
    {"esc", 27, 601, 0, 0},
    {"up_arrow", 672, 752, 741, 672},
    {"down_arrow", 680, 760, 745, 680},
    {"tab", 9, 765, 748, 0},
    {"back_tab", 615, 0, 0, 0},
    {"enter", 13, 766, 10, 0},
    {"enter", 0, 728, 0, 0},
    {"backspace", 8, 614, 127, 0},
    {"right_arrow", 677, 757, 716, 0},
    {"left_arrow", 675, 755, 715, 0},
    {"home", 671, 751, 719, 0},
    {"page_up", 673, 753, 732, 0},
    {"page_down", 681, 761, 718, 0},
    {"space_bar", 32, 0, 0, 0},
    {"end", 679, 759, 717, 0},
    {"ins", 682, 762, 746, 0},
    {"del", 683, 763, 747, 0},
    {"-", 0, 730, 742, 0},
    {"-", 0, 674, 31, 0},
    {"+", 0, 731, 744, 0},
    {"+", 0, 678, 0, 0},
    {"*", 0, 0, 750, 0},
    {"*", 0, 655, 0, 0},
    {"/", 0, 653, 749, 0},
    {"/", 0, 764, 0, 0},
    {"5", 0, 743, 0, 0},
    {";", 0, 639, 0, 0},
    {"'", 0, 640, 0, 0},
    {",", 0, 651, 0, 0},
    {".", 0, 652, 0, 0},
    {"[", 0, 626, 0, 0},
    {"]", 0, 627, 29, 0},
    {"`", 0, 641, 0, 0},
    {"\\", 0, 643, 28, 0},
    {"f11", 733, 739, 737, 735},
    {"f12", 734, 740, 738, 736},
    {"break", 0, 0, 813, 0},
    {"left_mouse_button", 800, 0, 0, 0},
    {"right_mouse_button", 801, 0, 0, 0},
    {"center_mouse_button", 802, 0, 0, 0},
    {"left_mouse_dclick", 803, 0, 0, 0},
    {"right_mouse_dclick", 804, 0, 0, 0},
    {"center_mouse_dclick", 805, 0, 0, 0},
    {"windows_command", 814, 0, 0, 0},
};

// The characters of the PC scan codes 16 to 50 (0: a key that types none).
constexpr char kScanLetters[] = "qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm";

std::string g_last;

}  // namespace

std::string key_name(uint16_t code) {
    bool ctrl = code & KEY_CTRL_BIT, alt = code & KEY_ALT_BIT, shift = code & KEY_SHIFT_BIT;
    int key = code & 0x0FFF;
    std::string base;
    if (key >= 33 && key <= 126) {
        base = std::string(1, static_cast<char>(key));
        // The character already shows the shift, so code 65 with the shift bit is A_key. Space
        // (32) lies outside this range and gets its name from the table.
        shift = false;
    } else if (key >= 659 && key <= 668) {
        base = "f" + std::to_string(key - 658);
    } else if (key >= 684 && key <= 693) {
        // A second numbering of the same keys: 684 gives shift_f1_key, just as 659 with the shift
        // bit does.
        base = "f" + std::to_string(key - 683);
        shift = true;
    } else if (key >= 694 && key <= 703) {
        base = "f" + std::to_string(key - 693);
        ctrl = true;
    } else if (key >= 704 && key <= 713) {
        base = "f" + std::to_string(key - 703);
        alt = true;
    } else if (key >= 720 && key <= 728) {
        base = std::string(1, static_cast<char>('1' + key - 720));
        alt = true;
    } else if (key == 9 && shift) {
        // Shift is dropped so that the name equals the one code 615 gets from the table.
        base = "back_tab";
        shift = false;
    } else if (key >= 1 && key <= 26 && key != 13 && key != 8 && key != 10 && key != 9) {
        // Control characters map back to their letter: 24 + 96 is x, giving ctrl_x_key. Codes 8,
        // 9, 10 and 13 are left to the table, where 10 is ctrl_enter_key.
        base = std::string(1, static_cast<char>(key + 96));
        ctrl = true;
    } else if (key >= 616 && key <= 650 && kScanLetters[key - 616]) {
        // 645 - 616 is index 29, the x, so the name is alt_x_key. A zero entry fails the condition
        // above and goes on to the table.
        base = std::string(1, kScanLetters[key - 616]);
        alt = true;
    } else {
        for (const KeyRow& r : kKeyRows) {
            // Plain is tested first, so 672, which up_arrow lists as both plain and shift, adds no
            // shift of its own.
            if (r.plain == key) {
                base = r.name;
            } else if (r.ctrl == key) {
                base = r.name;
                ctrl = true;
            } else if (r.alt == key) {
                base = r.name;
                alt = true;
            } else if (r.shift == key) {
                base = r.name;
                shift = true;
            } else {
                continue;
            }
            break;
        }
        // A key no row has is named by the character of its low byte.
        if (base.empty()) base = std::string(1, static_cast<char>(key & 0xFF));
    }
    // The fixed order alt, ctrl, shift gives a combination one spelling.
    std::string name;
    if (alt) name += "alt_";
    if (ctrl) name += "ctrl_";
    if (shift) name += "shift_";
    name += base;
    if (base.find("mouse") == std::string::npos && base.find("bar") == std::string::npos) name += "_key";
    return name;
}

const std::string& last_key_name() { return g_last; }
void set_last_key_name(const std::string& name) { g_last = name; }

}  // namespace kelp
