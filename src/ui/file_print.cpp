/*
 * Copies or prints a file according to its destination, and offers the list of printers.
 * file_print passes anything that is not a device name to file_copy; otherwise it opens the file
 * and hands it to print_on_screen, which pages through a window, or to print_on_device, which
 * builds the whole output before sending it. Both read line by line and stop when the run is
 * ending. A null result stands for failure or a cancelled dialog.
 */
#include "ui/file_print.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/errors.h"
#include "host/system.h"
#include "lib/file_builtins.h"
#include "lib/print_devices.h"
#include "object/value_access.h"
#include "store/dos_name.h"
#include "store/os_file.h"
#include "ui/key_reading.h"
#include "ui/print_dialogs.h"
#include "ui/print_status.h"
#include "ui/text_window.h"
#include "ui/waits.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr char kFormFeed = '\x0C';
constexpr int kScreenPause = 20;

std::string arg_text(const Value* v) { return text_copy(v); }

// The user's key; false when it was escape or the run ends.
bool key_goes_on() {
    std::string name;
    KeyRead r = read_key_as_name(&name);
    if (r == KeyRead::None) return false;
    // Input that was handled without giving a name counts as going on too.
    return !(r == KeyRead::Name && name == "esc_key");
}

bool print_on_screen(OpenFile* f) {
    OpenRequest q;
    q.type_name = "print";
    q.rows = 20;
    q.width = 80;
    TextWindow* w = open_text_window(q);
    if (!w) return false;
    // Waiting for a key may close the window, so pointer and serial are checked together before
    // each later use.
    uint32_t serial = w->serial;
    std::string line;
    int shown = 0;
    bool ended_page = false, first = true;
    while (!run_ending() && file_read_line(f, &line)) {
        if (!window_still_open(w, serial)) break;
        std::string visible;
        for (char c : line)
            if (c != kFormFeed) visible += c;
        // Each line after the first starts a new one, so that 20 lines fill the 20 rows.
        if (!first) window_new_line(*w);
        first = false;
        write_window_text(*w, visible.data(), visible.size());
        draw_written(*w);
        ended_page = !line.empty() && line.back() == kFormFeed;
        // A form feed anywhere in the line pauses at once; otherwise the 20th line since the last
        // pause does. Either way the count starts again.
        if (line.find(kFormFeed) != std::string::npos || ++shown >= kScreenPause) {
            shown = 0;
            if (!key_goes_on()) {
                // Set on escape so that the wait after the loop is skipped.
                ended_page = true;
                break;
            }
        }
    }
    // Holds a last page that did not end in a form feed, which would otherwise vanish with the
    // window.
    if (!ended_page && window_still_open(w, serial)) key_goes_on();
    if (window_still_open(w, serial)) close_window(*w);
    if (TextWindow* now = current_window()) sync_live_fields(*now);
    return true;
}

// The printed form of the file: pieces split at form feeds, a page ended at each form feed and
// after the lines per page, every page (the last too) ending with a form feed. Lines end in CR LF
// for devices and in LF for the print system.
bool print_on_device(OpenFile* f, const Destination& d) {
    const int per_page = destination_page_lines(d);
    const char* line_end = d.kind == DestinationKind::Printer ? "\n" : "\r\n";
    PrintStatus status("Printing", "Printing to " + d.device);
    int page = 1, count = 0;
    status.page(page);
    status.line(1, 4);
    std::string out, line;
    bool page_open = false;
    // The page is marked closed here, and only further text opens it again; the closing form feed
    // after the loop depends on that.
    auto end_page = [&] {
        out += kFormFeed;
        page_open = false;
        count = 0;
        status.page(++page);
        status.line(1, 4);
    };
    while (!run_ending() && file_read_line(f, &line)) {
        size_t at = 0;
        for (;;) {
            size_t ff = line.find(kFormFeed, at);
            out.append(line, at, ff == std::string::npos ? std::string::npos : ff - at);
            page_open = true;
            if (ff == std::string::npos) break;
            end_page();
            at = ff + 1;
            if (at == line.size()) break;
        }
        if (line.empty() || line.back() != kFormFeed) {
            out += line_end;
            status.line(++count, 4);
            if (count >= per_page) end_page();
        }
    }
    // A file whose last line already ended the page gets no second form feed, and an empty file
    // yields no output.
    if (page_open) out += kFormFeed;
    return send_to_destination(d, out);
}

Value* file_print(Value* const* args) {
    std::string file = arg_text(args[0]);
    std::string name = destination_name(arg_text(args[1]));
    if (!is_device_name(name)) {
        // Not a device: the file is copied to the file named (or asked for).
        if (ascii_lower(name) == "file" && !ask_print_file_name(&name)) return nullptr;
        Value target{};
        stoklong_plain(name.c_str(), &target);
        // The slots after the second stay null, so file_copy receives only the source and the
        // target.
        Value* copy_args[10] = {args[0], &target};
        return file_copy(copy_args);
    }
    OpenFile* f = file_open(resolve_file_name(file.c_str()), "r");
    if (!f) {
        raise_error(919, file.c_str());
        return nullptr;
    }
    bool ok = false;
    Destination d;
    if (ascii_lower(name) == "screen") ok = print_on_screen(f);
    else if (find_destination(name, &d)) ok = print_on_device(f, d);
    // Reached whether printing worked or not, and also when no destination was found, in which
    // case ok is still false.
    file_close(f);
    return ok ? result_true() : nullptr;
}

// The lines of the printer dialog.
std::vector<std::string> printer_lines() {
    std::vector<std::string> lines;
    // Splits the setting at newlines; the last line needs none. For "A\nB" the pointer moves on by
    // 2, then by 1 to the terminator.
    for (const char* p = config().printers; p && *p;) {
        const char* end = std::strchr(p, '\n');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        lines.emplace_back(p, n);
        p += n + (end ? 1 : 0);
    }
    if (!lines.empty()) return lines;
    lines = {"Screen    SCREEN", "File        FILE", "Printer     LPT1"};
    std::vector<std::string> printers = host::system().printers();
    std::string preferred = host::system().default_printer();
    auto it = std::find(printers.begin(), printers.end(), preferred);
    // Brings the default printer to the front and keeps the order of the others: a, b, c with
    // default c becomes c, a, b.
    if (it != printers.end()) std::rotate(printers.begin(), it, it + 1);
    for (const std::string& p : printers) lines.push_back("Printer     lp:" + p);
    return lines;
}

Value* kelp_printer(Value* const*) {
    std::vector<std::string> lines = printer_lines();
    int chosen = choose_printer_line(lines);
    if (chosen < 0) return nullptr;
    // The whole line is returned, description included; file_print passes its second argument
    // through destination_name.
    return result_text(lines[static_cast<size_t>(chosen)].c_str());
}

}  // namespace

// The row of null pointers marks the end of the table and has to stay last.
const BuiltinEntry kFilePrintBuiltins[] = {
    {"file", "print", file_print, 3},
    {"kelp", "printer", kelp_printer, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
