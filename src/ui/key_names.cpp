#include "ui/key_names.h"

#include <cstring>

#include "ui/key_queue.h"

namespace kelp {

namespace {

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
constexpr int kFirstScan = 16, kLastScan = 50;
// The alt codes of punctuation that the table above gives only in part.
struct AltPunct {
    char c;
    uint16_t code;
};
constexpr AltPunct kAltPunct[] = {{'-', 730}, {'+', 731}, {'=', 731}, {'*', 655}, {',', 651}, {'.', 652}, {'/', 653}};

std::string g_last;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The alt code of a character: digits 720-729, letters and punctuation 600 + their scan code.
uint16_t alt_code(char c) {
    if (c >= '1' && c <= '9') return static_cast<uint16_t>(719 + (c - '0'));
    if (c == '0') return 729;
    for (int scan = kFirstScan; scan <= kLastScan; ++scan)
        if (kScanLetters[scan - kFirstScan] == c) return static_cast<uint16_t>(600 + scan);
    for (const AltPunct& p : kAltPunct)
        if (p.c == c) return p.code;
    return 0;
}

// The code of the first table row named `name` whose code for the modifier given is not 0.
uint16_t table_code(const std::string& name, bool ctrl, bool alt, bool shift) {
    for (const KeyRow& r : kKeyRows) {
        if (name != r.name) continue;
        uint16_t code = ctrl ? r.ctrl : alt ? r.alt : shift ? r.shift : r.plain;
        if (code) return code;
    }
    return 0;
}

}  // namespace

std::string key_name(uint16_t code) {
    bool ctrl = code & KEY_CTRL_BIT, alt = code & KEY_ALT_BIT, shift = code & KEY_SHIFT_BIT;
    int key = code & kKeyPart;
    std::string base;
    if (key >= 33 && key <= 126) {
        base = std::string(1, static_cast<char>(key));
        shift = false;
    } else if (key >= 659 && key <= 668) {
        base = "f" + std::to_string(key - 658);
    } else if (key >= 684 && key <= 693) {
        base = "f" + std::to_string(key - 683);
        shift = true;
    } else if (key >= 694 && key <= 703) {
        base = "f" + std::to_string(key - 693);
        ctrl = true;
    } else if (key >= 704 && key <= 713) {
        base = "f" + std::to_string(key - 703);
        alt = true;
    } else if (key >= 720 && key <= 729) {
        // alt-1 ... alt-9, and alt-0 after them (which Kbd:Put makes and no row names).
        base = std::string(1, key == 729 ? '0' : static_cast<char>('1' + key - 720));
        alt = true;
    } else if (key == 9 && shift) {
        base = "back_tab";
        shift = false;
    } else if (key >= 1 && key <= 26 && key != 13 && key != 8 && key != 10 && key != 9) {
        base = std::string(1, static_cast<char>(key + 96));
        ctrl = true;
    } else if (key >= 616 && key <= 650 && kScanLetters[key - 616]) {
        base = std::string(1, kScanLetters[key - 616]);
        alt = true;
    } else if (key == kCtrlAtCode) {
        // Kbd:Put's ctrl + at sign, named back the same (a character, so without shift).
        base = "@";
        ctrl = true;
        shift = false;
    } else {
        for (const KeyRow& r : kKeyRows) {
            if (r.plain && r.plain == key) {
                base = r.name;
            } else if (r.ctrl && r.ctrl == key) {
                base = r.name;
                ctrl = true;
            } else if (r.alt && r.alt == key) {
                base = r.name;
                alt = true;
            } else if (r.shift && r.shift == key) {
                base = r.name;
                shift = true;
            } else {
                continue;
            }
            break;
        }
        if (base.empty()) base = std::string(1, static_cast<char>(key & 0xFF));
    }
    std::string name;
    if (alt) name += "alt_";
    if (ctrl) name += "ctrl_";
    if (shift) name += "shift_";
    name += base;
    if (base.find("mouse") == std::string::npos && base.find("bar") == std::string::npos) name += "_key";
    return name;
}

bool is_character_key_name(const std::string& name) {
    return name.size() == 5 && name[1] == '_' && lower(name[2]) == 'k' && lower(name[3]) == 'e' && lower(name[4]) == 'y';
}

uint16_t key_code_of_name(const std::string& given) {
    if (is_character_key_name(given)) return static_cast<uint8_t>(given[0]);
    std::string name;
    name.reserve(given.size());
    for (char c : given) name += lower(c);
    bool ctrl = false, alt = false, shift = false;
    struct Prefix {
        const char* text;
        bool* flag;
    } prefixes[] = {{"ctrl_", &ctrl}, {"alt_", &alt}, {"shift_", &shift}};
    for (bool removed = true; removed;) {
        removed = false;
        for (Prefix& p : prefixes)
            for (size_t at; (at = name.find(p.text)) != std::string::npos;) {
                name.erase(at, std::strlen(p.text));
                *p.flag = removed = true;
            }
    }
    // Modifiers the rule that gives the code did not use become its bits.
    auto with = [&](uint16_t code, bool used_ctrl, bool used_alt, bool used_shift) -> uint16_t {
        if (!code) return 0;
        if (ctrl && !used_ctrl) code |= KEY_CTRL_BIT;
        if (alt && !used_alt) code |= KEY_ALT_BIT;
        if (shift && !used_shift) code |= KEY_SHIFT_BIT;
        return code;
    };
    bool keyed = ends_with(name, "_key");
    std::string base = keyed ? name.substr(0, name.size() - 4) : name;
    if (keyed && base.size() == 1) {
        char c = base[0];
        if (ctrl) {
            if (c == '@') return with(kCtrlAtCode, true, false, false);
            if (is_letter(c)) return with(static_cast<uint16_t>(c - 96), true, false, false);
            if (uint16_t t = table_code(base, true, false, false)) return with(t, true, false, false);
            return with(static_cast<uint8_t>(c), false, false, false);
        }
        if (alt) {
            if (uint16_t a = alt_code(c)) return with(a, false, true, false);
            if (uint16_t t = table_code(base, false, true, false)) return with(t, false, true, false);
            return with(static_cast<uint8_t>(c), false, false, false);
        }
        if (shift && is_letter(c)) return static_cast<uint16_t>(c - 32);
        return with(static_cast<uint8_t>(c), false, false, false);
    }
    if (keyed && base.size() >= 2 && base.size() <= 3 && base[0] == 'f' &&
        base.find_first_not_of("0123456789", 1) == std::string::npos) {
        int n = std::stoi(base.substr(1));
        if (n >= 1 && n <= 10) {
            if (ctrl) return with(static_cast<uint16_t>(693 + n), true, false, false);
            if (alt) return with(static_cast<uint16_t>(703 + n), false, true, false);
            if (shift) return with(static_cast<uint16_t>(683 + n), false, false, true);
            return static_cast<uint16_t>(658 + n);
        }
    }
    return with(table_code(base, ctrl, alt, shift), ctrl, !ctrl && alt, !ctrl && !alt && shift);
}

const std::string& last_key_name() { return g_last; }
void set_last_key_name(const std::string& name) { g_last = name; }

}  // namespace kelp
