// Reading and writing the INI file, colour descriptions, and the start-up checks that follow.
#include "lib/ini.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "host/diagnostics.h"
#include "base/run_state.h"
#include "base/memory.h"
#include "lib/print_devices.h"
#include "object/value_access.h"
#include "store/dos_name.h"
#include "store/os_file.h"

namespace kelp {

namespace {

// Empty, or an absolute host path; when set it is the only candidate.
std::string g_override;
// It is named in the message of start_up_checks when the instance lock is refused.
std::string g_read;            // the file the configuration was read from
bool g_window_seen = false;   // a "Window" line was met in this reading

struct SwitchCommand {
    // Compared with exactly the first four characters of a line, so a shorter word carries its
    // space: "Mem Status" is found as "mem ".
    const char* command;   // first four letters, lower case
    uint16_t bit;
};
constexpr SwitchCommand kSwitches[] = {
    {"mult", CS_MULTIUSER}, {"mous", CS_MOUSE},  {"bios", CS_BIOS},         {"mono", CS_MONO},
    {"grap", CS_GRAPHICS},  {"mem ", CS_MEM_STATUS}, {"memo", CS_MEM_STATUS}, {"debu", CS_DEBUG_COLOURS},
    {"scro", CS_SCROLL},    {"isxt", CS_ISXT},   {"arro", CS_ARROWS},        {"sync", CS_SYNC},
    {"raw ", CS_RAW_PRINTING},
};

// As with the switches, four characters decide, the plus sign being one of them: "+Normal" is
// found as "+nor".
struct AttributeCommand {
    const char* command;
    ColourSlot slot;
};
constexpr AttributeCommand kAttributes[] = {
    {"+bor", CLR_BORDER}, {"+tit", CLR_TITLE},  {"+mes", CLR_MESSAGE}, {"+sha", CLR_SHADOW}, {"+nor", CLR_NORMAL},
    {"+low", CLR_LOW},    {"+med", CLR_MEDIUM}, {"+hig", CLR_HIGH},    {"+bol", CLR_BOLD},
};

// Colour names in the order a description is searched.
struct ColourName {
    const char* name;
    uint8_t colour;
};
// The first name contained in the text wins, so the order matters. Grey (8) and yellow (14)
// already include the intensity bit 8.
constexpr ColourName kColourNames[] = {
    {"black", 0}, {"blue", 1},   {"green", 2}, {"cyan", 3}, {"red", 4},     {"magenta", 5},
    {"brown", 6}, {"white", 7},  {"grey", 8},  {"gray", 8}, {"yellow", 14},
};
// Indexed by the low three bits of a colour; colour_description adds the intensity in words.
constexpr const char* kWrittenNames[8] = {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown", "White"};

// The attributes a new scheme starts with, and the lines of the written file that show them.
struct DefaultAttribute {
    ColourSlot slot;
    const char* key;
    const char* description;
};
// One table serves both add_scheme and default_lines. The first four letters of each key must
// match an entry of kAttributes, or the written file could not be read back.
constexpr DefaultAttribute kDefaultAttributes[] = {
    {CLR_NORMAL, "+Normal", "Black/Bright White"}, {CLR_LOW, "+Low", "Light Blue/Bright White"},
    {CLR_MEDIUM, "+Medium", "Blue/Bright White"},  {CLR_HIGH, "+High", "Black/Gray"},
    {CLR_BOLD, "+Bold", "Blue/Gray"},              {CLR_MESSAGE, "+Message", "Gray/Bright White"},
};

// Removes spaces only; tabs stay.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Expects lower case, which parse_colour has made before it splits the description.
bool brightened(const std::string& part) {
    return contains(part, "light") || contains(part, "bright") || contains(part, "blink");
}

// ---- buffers ------------------------------------------------------------------------------------

void free_buffers() {
    // The pointers and the count are cleared with the memory, so a second call finds nothing to
    // free and current_scheme does not index a freed array.
    Config& c = config();
    if (c.printers) far_free("KPR", c.printers);
    if (c.ram_disk) far_free("KRD", c.ram_disk);
    if (c.schemes) far_free("WCLR", c.schemes);
    c.printers = nullptr;
    c.ram_disk = nullptr;
    c.schemes = nullptr;
    c.scheme_count = 0;
}

// The printers are kept as one string with a newline after each name. The old string is freed only
// after the longer one is filled, so a failed allocation loses just the new name.
void append_printer(const std::string& name) {
    Config& c = config();
    size_t old = c.printers ? std::strlen(c.printers) : 0;
    char* grown = static_cast<char*>(far_alloc(old + name.size() + 2, "PR"));
    if (!grown) return;
    if (old) std::memcpy(grown, c.printers, old);
    std::memcpy(grown + old, name.data(), name.size());
    grown[old + name.size()] = '\n';
    if (c.printers) far_free("KPR", c.printers);
    c.printers = grown;
}

void set_ram_disk(std::string path) {
    Config& c = config();
    // The path must not be empty, because back() needs a character; parse_ini_line checks this.
    // "D:\TMP" is stored as "D:\TMP\".
    if (path.back() != '\\') path += '\\';
    if (c.ram_disk) far_free("KRD", c.ram_disk);
    c.ram_disk = far_strdup("Ram Drive Path", path.c_str());
}

void set_scheme_name(ColourScheme& s, const std::string& name) { bounded_copy(s.name, name.c_str(), sizeof s.name); }

// A new scheme with the default attributes, at the end of the list (the current one).
ColourScheme* add_scheme(const std::string& name) {
    Config& c = config();
    size_t n = c.scheme_count;
    auto* grown = static_cast<ColourScheme*>(far_alloc((n + 1) * sizeof(ColourScheme), "Box Def"));
    if (!grown) return nullptr;
    if (n) std::memcpy(grown, c.schemes, n * sizeof(ColourScheme));
    if (c.schemes) far_free("WCLR", c.schemes);
    c.schemes = grown;
    c.scheme_count = static_cast<uint16_t>(n + 1);
    ColourScheme& s = grown[n];
    std::memset(&s, 0, sizeof s);
    s.kind = 'm';
    set_scheme_name(s, name);
    bounded_copy(s.line_style, "single", sizeof s.line_style);
    // Slots without an entry in the table (border, title and shadow) keep the 0 from the memset.
    for (const DefaultAttribute& d : kDefaultAttributes) s.attr[d.slot] = parse_colour(d.description);
    return &s;
}

// The last scheme is the current one, which is why the "+" lines of the file apply to the window
// line above them. Null is possible when a first scheme cannot be allocated.
ColourScheme* current_scheme() {
    Config& c = config();
    return c.scheme_count ? &c.schemes[c.scheme_count - 1] : add_scheme("default");
}

// Step 1 of reading: default switches, no buffers, the scheme "start"; no drive mapped.
void start_reading() {
    config().switches = kDefaultSwitches;
    // The old schemes must go before "start" is added, so that "start" is the first entry and the
    // first window line can rename it.
    free_buffers();
    clear_drive_map();
    clear_print_devices();
    add_scheme("start");
    g_window_seen = false;
}

// Two letters decide: "Yes" and "TRUE" are on, "off" is off, and an empty value counts as off.
// Anything else, such as "1" or a single "y", returns false and leaves *on untouched.
bool yes_no(const std::string& value, bool* on) {
    std::string two = ascii_lower(value.substr(0, 2));
    if (two == "tr" || two == "ye" || two == "on") *on = true;
    else if (two.empty() || two == "fa" || two == "no" || two == "of") *on = false;
    else return false;
    return true;
}

// ---- the file ---------------------------------------------------------------------------------

std::string with_ini_extension(const std::string& host) {
    size_t slash = host.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = host.rfind('.');
    // The dot must lie after the first character of the file name. "/opt/kelp.exe" gives
    // "/opt/kelp.ini", while "/opt/a.b/kelp" and "/opt/.kelp" keep their dots and get ".ini"
    // appended.
    std::string stem = (dot != std::string::npos && dot > start) ? host.substr(0, dot) : host;
    return stem + ".ini";
}

std::string base_name(const std::string& host) {
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

std::string working_directory() {
    char buf[4096];
    // "." stands in when getcwd fails, for instance because the path does not fit the buffer.
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// The host name as a resolved name: the file layer opens it exactly where it is.
DosName exact(const std::string& host) {
    // Building the DosName by hand goes round resolve_file_name, so the lookup does not depend on
    // the drive lines this very file may hold.
    std::string absolute = (!host.empty() && host[0] == '/') ? host : working_directory() + "/" + host;
    return DosName{dos_form_of(absolute), absolute};
}

// Parses every line of an opened file; stops at a fatal error.
void parse_file(OpenFile* f) {
    std::string line;
    while (!run().fatal && file_read_line(f, &line)) parse_ini_line(line.c_str());
}

// False means only that the file did not open. Errors in its lines do not change the result, so
// callers look at run().fatal afterwards.
bool read_file(const std::string& host) {
    OpenFile* f = file_open(exact(host), "r");
    if (!f) return false;
    g_read = host;
    parse_file(f);
    file_close(f);
    return true;
}

// The lines of the default file for the configuration as it stands.
std::vector<std::string> default_lines() {
    const Config& c = config();
    std::vector<std::string> out;
    out.push_back(std::string("Multiuser=") + (c.multiuser() ? "Yes" : "No"));
    out.push_back(std::string("Sync=") + (c.sync() ? "Yes" : "No"));
    out.push_back(std::string("Mem Status=") + (c.mem_status() ? "Yes" : "No"));
    out.push_back(std::string("Ram Disk=") + (c.ram_disk ? c.ram_disk : ""));
    for (char d = 'A'; d <= 'Z'; ++d)
        if (drive_mapped_explicitly(d)) out.push_back(std::string("Drive=") + d + ":" + drive_root(d));
    // Printing devices and raw printing only when the configuration sets them.
    for (const std::string& line : print_device_lines()) out.push_back(line);
    if (c.on(CS_RAW_PRINTING)) out.push_back("Raw Printing=Yes");
    out.push_back(" ");
    for (const char* p = c.printers; p && *p;) {
        const char* end = std::strchr(p, '\n');
        // A last name without a newline is taken up to the end of the string.
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        out.push_back("Printer=" + std::string(p, n));
        p += n + (end ? 1 : 0);
    }
    out.push_back(" ");
    for (uint16_t i = 0; i < c.scheme_count; ++i) {
        const ColourScheme& s = c.schemes[i];
        // The window line comes first because the "+" lines after it belong to the scheme it
        // names.
        out.push_back(std::string("Window=") + s.name);
        out.push_back(std::string("+Mono/Color=") + (s.kind == 'm' ? "Mono" : "Color"));
        for (const DefaultAttribute& d : kDefaultAttributes)
            out.push_back(std::string(d.key) + "=" + colour_description(s.attr[d.slot]));
    }
    return out;
}

// Writes the default file beside the final name and moves it into place, so a reader never
// meets half a file. False (nothing reported) when that is not possible.
bool try_write(const std::string& host) {
    // The process number keeps two processes from sharing a scratch file: process 421 writes
    // "kelp.ini.421.new". Being in the same directory as the target, it can be moved by a plain
    // rename.
    std::string scratch = host + "." + std::to_string(getpid()) + ".new";
    OpenFile* f = file_open(exact(scratch), "w");
    if (!f) return false;
    // Drops whatever a leftover scratch file of the same name may still hold.
    file_resize(f, 0);
    bool ok = true;
    // The write stands before "&& ok", so the remaining lines are still attempted after a failure,
    // and one failure keeps ok false.
    for (const std::string& line : default_lines()) ok = file_write_line(f, line.c_str()) && ok;
    // Closing counts too, as buffered bytes may reach the disk only then; a failed close prevents
    // the rename.
    ok = file_close(f) && ok;
    if (ok && std::rename(scratch.c_str(), host.c_str()) != 0) {
        // errno is taken at once, before the unlink below can change it.
        set_os_error(errno);
        ok = false;
    }
    if (!ok) unlink(scratch.c_str());
    return ok;
}

bool exists(const std::string& host) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link also counts as there and keeps a
    // default file from being written over it.
    return lstat(host.c_str(), &st) == 0;
}

void start_up_checks() {
    // The directory depends on the RAM disk setting, so these checks can run only after the file
    // is read.
    std::string dir = swap_directory();
    if (config().multiuser() && !byte_range_locks_work(dir)) {
        raise_error(10155);
        return;
    }
    // The second argument is true only when Multiuser is off, so that setting decides how the lock
    // is requested.
    if (!hold_instance_lock(dir + "/swapfile.lck", !config().multiuser())) {
        // The message of the error has no room left for the file's name: it is said beside it.
        host::report("kelp: another Kelp runs beside the swap file in " + dir + " (its lock: " + dir +
                     "/swapfile.lck); the configuration read, " + g_read + ", does not set Multiuser=Yes");
        raise_error(10156);
    }
}

}  // namespace

// ---- interface ------------------------------------------------------------------------------

void set_ini_file_override(const std::string& host_path) {
    // A relative path is fixed to the present directory now, so a later change of directory does
    // not move it. An empty path removes the override.
    g_override = host_path.empty() || host_path[0] == '/' ? host_path : working_directory() + "/" + host_path;
}

// Tried in order. For the program "/opt/kelp/kelp.exe" started in "/work" they are
// "/opt/kelp/kelp.ini" and "/work/kelp.ini"; when both names are equal only one is returned.
std::vector<std::string> ini_file_candidates() {
    if (!g_override.empty()) return {g_override};
    std::string program = run().program_path.empty() ? std::string("kelp") : run().program_path;
    std::string beside = with_ini_extension(program);
    std::string here = working_directory() + "/" + base_name(beside);
    if (here == beside) return {beside};
    return {beside, here};
}

std::string swap_directory() {
    const char* ram = config().ram_disk;
    if (ram && *ram) {
        DosName d = resolve_file_name(ram);
        // A RAM disk path that does not resolve is passed over silently in favour of the working
        // directory.
        if (d.valid()) return d.host;
    }
    return working_directory();
}

// The first candidate that opens is the whole configuration; files are not merged. If none opens,
// a default file is written and then read like any other, so both ways go through the same parser.
// A fatal error ends the work before the start-up checks.
void read_configuration() {
    start_reading();
    bool opened = false;
    for (const std::string& path : ini_file_candidates()) {
        if (read_file(path)) {
            opened = true;
            break;
        }
    }
    if (run().fatal) return;
    if (!opened) {
        // A file that is there but cannot be read is never replaced.
        for (const std::string& path : ini_file_candidates()) {
            if (exists(path)) {
                raise_error(10154, path.c_str());
                return;
            }
        }
        // Written beside the executable when that directory is writable, else here.
        add_scheme("default");
        std::string written;
        for (const std::string& path : ini_file_candidates()) {
            if (try_write(path)) {
                written = path;
                break;
            }
        }
        if (written.empty()) {
            raise_error(10157, ini_file_candidates().back().c_str());
            return;
        }
        // Starts afresh, since the schemes "start" and "default" made for writing would otherwise
        // be doubled. Reading back, "Window=start" renames the first scheme and "Window=default"
        // adds the second.
        start_reading();
        if (!read_file(written)) {
            raise_error(10154, written.c_str());
            return;
        }
        if (run().fatal) return;
    }
    // start_reading adds a scheme already, so the count is 0 here only if that allocation failed;
    // this tries once more.
    if (config().scheme_count == 0) add_scheme("default");
    start_up_checks();
}

void free_configuration() {
    free_buffers();
    release_instance_lock();
}

// Unlike try_write, which stays silent so that read_configuration can go on to its next candidate,
// this reports the failure.
bool write_default_configuration(const std::string& host_path) {
    if (try_write(host_path)) return true;
    raise_error(10157, host_path.c_str());
    return false;
}

void parse_ini_line(const char* line_text) {
    // A null line is treated as a blank one.
    std::string line = line_text ? line_text : "";
    // Blank lines (the written file has lines of one space) and an end-of-file mark are skipped.
    if (trimmed(line).empty() || line[0] == 0x1A) return;
    // The first "=" divides the line, so a value may itself contain "=".
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        raise_error(10152, line.c_str());
        return;
    }
    std::string value = line.substr(eq + 1);
    // Only leading spaces are removed; a value of nothing but spaces becomes empty.
    value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
    // Taken from the start of the raw line, so a leading space changes the command, and letters
    // after the fourth do not matter.
    std::string command = ascii_lower(line.substr(0, 4));
    Config& c = config();

    for (const SwitchCommand& s : kSwitches) {
        if (command != s.command) continue;
        bool on = false;
        if (!yes_no(value, &on)) {
            raise_error(10151, value.c_str());
            return;
        }
        // The bit is set or cleared explicitly, so a later line for the same switch overrides an
        // earlier one.
        c.switches = on ? static_cast<uint16_t>(c.switches | s.bit) : static_cast<uint16_t>(c.switches & ~s.bit);
        return;
    }
    for (const AttributeCommand& a : kAttributes) {
        if (command != a.command) continue;
        if (ColourScheme* s = current_scheme()) s->attr[a.slot] = parse_colour(value.c_str());
        return;
    }
    if (command == "expl") {
        int digit = value.empty() ? 0 : value[0] - '0';
        // Only the first character counts, held to 0 to 9: "12" gives 1, and a letter, lying above
        // '9', gives 9.
        c.explode = static_cast<uint8_t>(digit < 0 ? 0 : digit > 9 ? 9 : digit);
    } else if (command == "flus") {
        // Nine characters at most keep the number within a long; the result is then held to what
        // 16 bits can store, so "100000" gives 65535.
        long kb = std::strtol(value.substr(0, 9).c_str(), nullptr, 10);
        memory_stats().min_reserve_kb = static_cast<uint16_t>(kb < 0 ? 0 : kb > 65535 ? 65535 : kb);
    } else if (command == "prin") {
        append_printer(value);
    } else if (command == "deci") {
        bool comma = !value.empty() && value[0] == ',';
        // The two characters are set together so that they always differ: a leading comma gives
        // 1.234,5 and anything else 1,234.5.
        number_chars().decimal = comma ? ',' : '.';
        number_chars().thousands = comma ? '.' : ',';
    } else if (command == "ram ") {
        if (!value.empty()) set_ram_disk(value);
    } else if (command == "wind") {
        // The first window line names the scheme "start"; each later one starts a new scheme.
        ColourScheme* s = current_scheme();
        // Both tests are needed: the flag limits the renaming to the first window line, and the
        // name makes sure that it is the scheme from start_reading.
        if (!g_window_seen && s && std::strcmp(s->name, "start") == 0) set_scheme_name(*s, value);
        else add_scheme(value);
        g_window_seen = true;
    } else if (command == "+mon") {
        // Anything that does not begin with "m", an empty value included, means colour.
        if (ColourScheme* s = current_scheme()) s->kind = (!value.empty() && (value[0] == 'm' || value[0] == 'M')) ? 'm' : 'c';
    } else if (command == "+lin") {
        if (ColourScheme* s = current_scheme()) bounded_copy(s->line_style, ascii_lower(value).c_str(), sizeof s->line_style);
    } else if (command == "devi") {
        // Split at the first colon, so the target after it may contain colons of its own.
        size_t colon = value.find(':');
        if (colon == std::string::npos || !set_print_device(value.substr(0, colon), value.substr(colon + 1)))
            raise_error(10153, line.c_str());
    } else if (command == "driv") {
        // The length is tested first, so that value[1] exists and something is left after the
        // colon: "D:/data" maps drive D to "/data".
        if (value.size() < 3 || value[1] != ':' || !map_drive(value[0], value.substr(2))) raise_error(10153, line.c_str());
    } else {
        raise_error(10153, line.c_str());
    }
}

// Gives foreground in the low four bits and background in the high four. "Light Blue/Bright White"
// finds blue 1 and white 7; the brightness words then turn 0x71 into 0xF9.
uint8_t parse_colour(const char* description) {
    std::string d = ascii_lower(description ? description : "");
    size_t slash = d.find('/');
    // Without a slash the whole text is the foreground and the background stays 0, black.
    std::string parts[2] = {d.substr(0, slash), slash == std::string::npos ? std::string() : d.substr(slash + 1)};
    int colour[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        std::string p = trimmed(parts[i]);
        char* end = nullptr;
        long n = std::strtol(p.c_str(), &end, 10);
        // Decimal numbers are taken too, cut to four bits: "12" gives 12 and "20" gives 4. An
        // empty part gives 0, and a leading zero is enough to count as a number.
        if (p.empty() || p[0] == '0' || (end && *end == 0)) {
            colour[i] = static_cast<int>(n) & 0x0F;
            continue;
        }
        bool found = false;
        for (const ColourName& c : kColourNames) {
            if (contains(p, c.name)) {
                colour[i] = c.colour;
                found = true;
                break;
            }
        }
        // An unknown name is reported and leaves 0 for its part; the other part is still used.
        if (!found) raise_error(150, parts[i].c_str());
    }
    // "Light", "bright" or "blink" sets the intensity bit; yellow and grey have it already.
    if (brightened(parts[0])) colour[0] |= 8;
    uint8_t attr = static_cast<uint8_t>((colour[0] & 0x0F) | ((colour[1] & 0x0F) << 4));
    // The background's brightness is bit 7, the same bit that a background of 8 or more has set
    // through the shift.
    if (brightened(parts[1])) attr |= 0x80;
    return attr;
}

// The inverse of parse_colour: each attribute gets words that parse back to the same byte, which
// the written default file relies on. 0xF9 gives "Light Blue/Bright White" and 0x0E gives
// "Yellow/Black".
std::string colour_description(uint8_t attribute) {
    int fg = attribute & 0x0F;
    std::string f = kWrittenNames[fg & 7];
    if (fg & 8) {
        // Black, brown and white have names of their own when bright; the other colours take
        // "Light".
        if ((fg & 7) == 0) f = "Gray";
        else if ((fg & 7) == 7) f = "Bright White";
        else if ((fg & 7) == 6) f = "Yellow";
        else f = "Light " + f;
    }
    std::string b = kWrittenNames[(attribute >> 4) & 7];
    if (attribute & 0x80) b = "Bright " + b;
    return f + "/" + b;
}

// Discards the present schemes, printers and drive mappings and reads the file again. The result
// is true even when reading raised errors; those are reported by raise_error alone.
Value* kelp_ini(Value* const*) {
    read_configuration();
    return result_true();
}

const BuiltinEntry kIniBuiltins[] = {
    {"kelp", "ini", kelp_ini, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
