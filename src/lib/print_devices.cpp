/*
 * Routes program output to the screen, to host files and devices, or to printers of the print
 * system. A destination argument is cut down to a name, the name is resolved through the table of
 * configured mappings into a Destination, and its kind picks the way out. Two things last between
 * calls: the mappings and the text waiting for each printer. Whole pages leave as they complete,
 * so finish_print_jobs has to run at the end, or a last page without a form feed stays unsent.
 */
#include "lib/print_devices.h"

#include <array>
#include <map>

#include "base/config.h"
#include "base/errors.h"
#include "base/ui_port.h"
#include "host/code_page_437.h"
#include "host/diagnostics.h"
#include "host/system.h"
#include "object/value_access.h"

namespace kelp {

namespace {

constexpr int kDefaultPageLines = 66;
constexpr char kJobTitle[] = "Kelp Printing";
constexpr char kFormFeed = '\x0C';

// The devices a configuration line can map: PRN, AUX, LPT1..9, COM1..9.
constexpr int kMappable = 20;
// Indexed by slot: 0 is PRN, 1 AUX, 2 to 10 LPT1 to LPT9, 11 to 19 COM1 to COM9. An empty string
// means unmapped. find_destination uses these numbers directly, so the layout in device_label must
// not change alone.
std::array<std::string, kMappable> g_mapped;

// The labels are built once and kept, so the returned pointer stays valid. The index must lie in 0
// to 19.
const char* device_label(int i) {
    static const std::array<std::string, kMappable> labels = [] {
        std::array<std::string, kMappable> l;
        l[0] = "PRN";
        l[1] = "AUX";
        for (int n = 1; n <= 9; ++n) {
            l[static_cast<size_t>(1 + n)] = "LPT" + std::to_string(n);
            l[static_cast<size_t>(10 + n)] = "COM" + std::to_string(n);
        }
        return l;
    }();
    return labels[static_cast<size_t>(i)].c_str();
}

// The slot of a device name (case ignored, one trailing ':' allowed), or -1.
int device_slot(std::string name) {
    name = ascii_lower(name);
    if (!name.empty() && name.back() == ':') name.pop_back();
    for (int i = 0; i < kMappable; ++i)
        if (name == ascii_lower(device_label(i))) return i;
    return -1;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool is_system_printer(const std::string& name) { return name.size() >= 3 && ascii_lower(name.substr(0, 3)) == "lp:"; }

// The destination a mapping names.
Destination mapped_destination(const std::string& value) {
    Destination d;
    if (is_system_printer(value)) {
        d.kind = DestinationKind::Printer;
        // "lp:Office" gives "Office"; a bare "lp:" gives the empty name, which stands for the
        // default printer.
        d.target = value.substr(3);
    } else {
        d.kind = DestinationKind::File;
        d.target = value;
    }
    return d;
}

// Text for lp: code page 437 as UTF-8 (control bytes and ASCII as they are), unless the
// configuration asks for the raw bytes.
std::string for_print_system(const std::string& bytes) {
    if (config().on(CS_RAW_PRINTING)) return bytes;
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Made unsigned first: where char is signed, a byte such as 0x82 would be negative and
        // pass the ASCII test.
        auto b = static_cast<uint8_t>(c);
        if (b < 0x80) out += c;
        else host::append_utf8(out, host::cp437_glyph(b));
    }
    return out;
}

// Text gathered for printers of the print system, by printer.
std::map<std::string, std::string>& pending_jobs() {
    static std::map<std::string, std::string> jobs;
    return jobs;
}

void report(const Destination& d, const std::string& why) {
    // The status message goes to the program; the print system's own words beside it.
    if (!why.empty()) host::report("kelp: printing to " + d.device + ": " + why);
    if (d.error_code == 910 || d.error_code == 918) raise_error(d.error_code, d.device.c_str());
    else raise_error(d.error_code);
}

// A job without the form feed that ends its last page (the print system ends it).
bool send_job(const Destination& d, std::string bytes) {
    // One form feed is removed, so a lone form feed counts as sent without starting a job.
    if (!bytes.empty() && bytes.back() == kFormFeed) bytes.pop_back();
    if (bytes.empty()) return true;
    std::string error;
    if (host::system().print_job(d.target, kJobTitle, for_print_system(bytes), &error)) return true;
    report(d, error);
    return false;
}

// Str:Print's text for a printer of the print system: whole pages go at once.
bool gather_for_printer(const Destination& d, const std::string& bytes) {
    // The key is the printer, not the device named, so text for PRN and for LPT1 is joined when
    // both lead to the same printer.
    std::string& pending = pending_jobs()[d.target];
    pending += bytes;
    // Everything up to the last form feed leaves: with "A" waiting and "B\fC" added, "AB\f" is
    // sent and "C" stays.
    size_t last = pending.rfind(kFormFeed);
    if (last == std::string::npos) return true;
    std::string pages = pending.substr(0, last + 1);
    // Taken out before sending, so the pages of a failed job are not sent again with the next one.
    pending.erase(0, last + 1);
    return send_job(d, pages);
}

// The screen: the text at the cursor of the current window, line ends as new lines.
void print_on_screen(const std::string& bytes) {
    std::string piece;
    // The piece goes to write_text as a C string, which a zero byte would cut short, so those are
    // skipped like carriage returns. "a\r\nb" writes a, starts a new line and writes b, with no
    // new line after it.
    for (char c : bytes) {
        if (c == '\n') {
            ui().write_text(piece.c_str());
            ui().new_line();
            piece.clear();
        } else if (c != '\r' && c != 0) {
            piece += c;
        }
    }
    if (!piece.empty()) ui().write_text(piece.c_str());
}

bool print_to(const std::string& argument, const std::string& bytes) {
    std::string name = destination_name(argument);
    Destination d;
    if (!find_destination(name, &d)) return false;
    switch (d.kind) {
    case DestinationKind::Screen:
        print_on_screen(bytes);
        return true;
    case DestinationKind::Printer:
        return gather_for_printer(d, bytes);
    case DestinationKind::File:
        return send_to_destination(d, bytes);
    case DestinationKind::None:
        break;
    }
    return false;
}

std::string arg_text(const Value* v) {
    const char* t = text_of(v);
    return t ? std::string(t) : std::string();
}

Value* str_print(Value* const* args) { return print_to(arg_text(args[0]), arg_text(args[1])) ? result_true() : nullptr; }

Value* char_print(Value* const* args) {
    // Only the low byte counts: 321 is 0x141 and prints 0x41, "A". The explicit length of 1 keeps
    // code 0 as a byte of output.
    std::string one(1, static_cast<char>(int_of(args[1]) & 0xFF));
    return print_to(arg_text(args[0]), one) ? result_true() : nullptr;
}

}  // namespace

bool set_print_device(const std::string& device, const std::string& destination) {
    int slot = device_slot(device);
    if (slot < 0 || destination.empty()) return false;
    g_mapped[static_cast<size_t>(slot)] = destination;
    return true;
}

void clear_print_devices() {
    for (std::string& m : g_mapped) m.clear();
}

// Lines come in slot order, in a form such as "Device=LPT1:lp:Office".
std::vector<std::string> print_device_lines() {
    std::vector<std::string> out;
    for (int i = 0; i < kMappable; ++i)
        if (!g_mapped[static_cast<size_t>(i)].empty())
            out.push_back(std::string("Device=") + device_label(i) + ":" + g_mapped[static_cast<size_t>(i)]);
    return out;
}

std::string destination_name(const std::string& argument) {
    // "lp:" counts only at the start or after a blank, and the rest is kept whole because a
    // printer name may hold blanks: "to lp:Front Office" gives "lp:Front Office". In "help:" the
    // letter before "lp" rules it out.
    for (size_t at = argument.find(':'); at != std::string::npos; at = argument.find(':', at + 1)) {
        // With fewer than two characters before the colon, at - 2 would wrap around.
        if (at < 2) continue;
        size_t start = at - 2;
        if (ascii_lower(argument.substr(start, 2)) == "lp" && (start == 0 || argument[start - 1] == ' '))
            return argument.substr(start);
    }
    // "print lpt1: " gives "lpt1:". An argument of blanks gives an empty name, which
    // find_destination takes as PRN.
    size_t end = argument.find_last_not_of(' ');
    if (end == std::string::npos) return {};
    size_t blank = argument.rfind(' ', end);
    size_t start = blank == std::string::npos ? 0 : blank + 1;
    return argument.substr(start, end + 1 - start);
}

bool is_device_name(const std::string& name) {
    if (is_system_printer(name)) return true;
    std::string n = ascii_lower(name);
    if (!n.empty() && n.back() == ':') n.pop_back();
    static const char* const kNames[] = {"screen", "com1", "com2", "com3", "com4", "lpt1",
                                         "lpt2",   "lpt3", "lpt4", "aux",  "prn"};
    for (const char* k : kNames)
        if (n == k) return true;
    return false;
}

bool find_destination(const std::string& name, Destination* out) {
    *out = Destination{};
    std::string lower = ascii_lower(name);
    if (is_system_printer(name)) {
        *out = mapped_destination(name);
        out->device = name;
        out->error_code = 918;
        return true;
    }
    if (lower == "screen") {
        out->kind = DestinationKind::Screen;
        out->device = "SCREEN";
        return true;
    }
    std::string bare = lower;
    if (!bare.empty() && bare.back() == ':') bare.pop_back();
    int slot = -1;
    int code = 910;
    if (bare.empty() || bare == "prn" || bare == "aux") {
        slot = bare == "aux" ? 1 : 0;
        code = 911;
    } else if (lower[0] == 'l' || lower[0] == 'c') {
        bool lpt = lower[0] == 'l';
        // The port is the fourth character's digit less one, 0 to 9.
        int port = lower.size() >= 4 ? lower[3] - '1' : -1;
        if (port < 0 || port > 9) {
            raise_error(lpt ? 913 : 916);
            return false;
        }
        code = lpt ? 914 : 917;
        // "lpt1:" gives port 0 and slot 2, "com3" port 2 and slot 13. Port 9 comes from a ':' in
        // fourth place, as in "lpt:"; it has no slot and ends below as an unmapped port.
        slot = port < 9 ? (lpt ? 2 : 11) + port : -1;
    } else {
        raise_error(910, name.c_str());
        return false;
    }
    std::string device = slot >= 0 ? device_label(slot) : upper(bare);
    std::string mapping = slot >= 0 ? g_mapped[static_cast<size_t>(slot)] : std::string();
    // Unmapped: LPT1 is the printer port PRN names, AUX the first serial port; PRN is the
    // print system's default printer.
    if (mapping.empty() && slot == 2) mapping = g_mapped[0];
    if (mapping.empty() && slot == 1) mapping = g_mapped[11];
    // This must follow the fallback to PRN's mapping, so that LPT1 reaches the default printer
    // only when neither device is mapped. Device and code stay those of the name asked for: a
    // failing LPT1 still reports 914.
    if (mapping.empty() && (slot == 0 || slot == 2)) mapping = "lp:";
    if (mapping.empty()) {
        out->device = device;
        out->error_code = code;
        host::report("kelp: printing to " + device + ": no destination is set for it (Device=" + device +
                     ":... in the configuration)");
        raise_error(code);
        return false;
    }
    *out = mapped_destination(mapping);
    out->device = device;
    out->error_code = code;
    return true;
}

int destination_page_lines(const Destination& d) {
    if (d.kind != DestinationKind::Printer) return kDefaultPageLines;
    int lines = host::system().printer_page_lines(d.target);
    return lines > 0 ? lines : kDefaultPageLines;
}

// A printer's bytes go out at once, past the gathered text: what Str:Print left waiting for that
// printer stays queued for a later job.
bool send_to_destination(const Destination& d, const std::string& bytes) {
    if (d.kind == DestinationKind::Printer) return send_job(d, bytes);
    if (d.kind != DestinationKind::File) return false;
    std::string error;
    size_t written = 0;
    if (host::system().device_write(d.target, bytes.data(), bytes.size(), &error, &written) == host::DeviceStatus::Ok)
        return true;
    host::report("kelp: printing to " + d.device + " (" + d.target + "): " + error);
    // The standard printer that took part of the text says so.
    raise_error(d.error_code == 911 && written > 0 ? 912 : d.error_code);
    return false;
}

// What waits here is an unfinished page, as gather_for_printer cuts after the last form feed. A
// failure is reported to the host without raising a status error, and the loop goes on to the next
// printer. Clearing the map makes a second call do nothing.
void finish_print_jobs() {
    for (auto& [printer, bytes] : pending_jobs()) {
        if (bytes.empty()) continue;
        Destination d;
        d.kind = DestinationKind::Printer;
        d.target = printer;
        d.device = printer.empty() ? "PRN" : "lp:" + printer;
        std::string error;
        if (!host::system().print_job(printer, kJobTitle, for_print_system(bytes), &error))
            host::report("kelp: printing to " + d.device + ": " + error);
    }
    pending_jobs().clear();
}

const BuiltinEntry kPrintBuiltins[] = {
    {"str", "print", str_print, 2},
    {"char", "print", char_print, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
