// The configuration read from the INI file: switches, the exploding-window level, printers, the
// RAM-disk path and the colour schemes of text windows. Other subsystems read it through
// config(); src/interp/ini.h reads and writes the file.
#pragma once

#include <cstdint>

namespace kelp {

// Switch bits, set or cleared by the yes/no commands.
enum ConfigSwitch : uint16_t {
    CS_MULTIUSER = 0x0001,     // file sharing and record locks
    CS_MOUSE = 0x0002,         // mouse input
    CS_BIOS = 0x0004,
    CS_MONO = 0x0008,
    CS_GRAPHICS = 0x0010,
    CS_MEM_STATUS = 0x0020,    // memory indicator, listing at exit, buffer and record checks
    CS_DEBUG_COLOURS = 0x0040, // text drawn in the device's default colours
    CS_SCROLL = 0x0080,
    CS_ISXT = 0x0100,          // Kbd:Bye drains the keyboard through the plain service
    CS_ARROWS = 0x0200,
    CS_SYNC = 0x0400,          // commits of record files reach the disk before they count as done
    CS_RAW_PRINTING = 0x0800,  // text goes to the print system in its own bytes, not as UTF-8
};
constexpr uint16_t kDefaultSwitches = CS_MOUSE | CS_SCROLL | CS_ISXT | CS_SYNC;

// Colour slots of a scheme's attribute array.
enum ColourSlot : uint8_t {
    CLR_NORMAL = 0, CLR_LOW = 1, CLR_MEDIUM = 2, CLR_HIGH = 3, CLR_BOLD = 4, CLR_MESSAGE = 5,
    CLR_CUSTOM = 6, CLR_BORDER = 22, CLR_TITLE = 23, CLR_SHADOW = 24,
};
constexpr int kColourSlots = 25;
constexpr int kSchemeNameMax = 20;
constexpr int kLineStyleMax = 8;

// One colour scheme (window type). Attribute byte: foreground in the low four bits,
// background in the high four (0x80 the bright background).
struct ColourScheme {
    char kind;                         // 'm' mono, 'c' colour
    char name[kSchemeNameMax + 1];
    char line_style[kLineStyleMax + 1]; // lower case, "single" by default
    uint8_t attr[kColourSlots];
};

struct Config {
    uint16_t switches = kDefaultSwitches;
    uint8_t explode = 0;               // exploding-window level 0..9
    char* printers = nullptr;          // printer names, each followed by a line feed ("PR")
    char* ram_disk = nullptr;          // ends in a backslash ("Ram Drive Path"); none = not set
    ColourScheme* schemes = nullptr;   // "Box Def"
    uint16_t scheme_count = 0;

    bool on(uint16_t bit) const { return (switches & bit) != 0; }
    bool multiuser() const { return on(CS_MULTIUSER); }
    bool mem_status() const { return on(CS_MEM_STATUS); }
    bool sync() const { return on(CS_SYNC); }
    bool mouse() const { return on(CS_MOUSE); }
    bool debug_colours() const { return on(CS_DEBUG_COLOURS); }
    bool isxt() const { return on(CS_ISXT); }
    // The scheme of that name (case ignored), or none.
    const ColourScheme* scheme(const char* name) const;
};

Config& config();

}  // namespace kelp
