/*
 * Turns the text of a key script into a list of ScriptEntry, line by line. The prefix of a trimmed
 * line picks the kind, and a line with no known prefix is taken as a key name and looked up by
 * keystroke_for_name(). Parsing stops at the first bad line, with the entries before it already in
 * *out.
 */
#include "ui/platform/headless/key_script.h"

#include <cstdlib>

namespace kelp::platform {

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    // On a blank string a is npos, and substr() would throw.
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Digits only, so a sign is refused, and at most nine of them, so that atoi() cannot overflow a
// 32-bit int.
bool number(const std::string& s, int* out) {
    std::string t = trim(s);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9) return false;
    *out = std::atoi(t.c_str());
    return true;
}

// The values are compared only after both numbers have parsed. "3, 10" gives 3 and 10; "0,5" fails
// the lower bound and "3,4,5" fails on its second comma.
bool cell(const std::string& s, int* row, int* col) {
    size_t comma = s.find(',');
    return comma != std::string::npos && number(s.substr(0, comma), row) && number(s.substr(comma + 1), col) &&
           *row >= 1 && *col >= 1;
}

}  // namespace

bool parse_key_script(const std::string& text, std::vector<ScriptEntry>* out, std::string* error) {
    int line_no = 0;
    size_t pos = 0;
    // A newline at the end of the text yields one more, empty line, which is skipped as blank.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        // Needed for type:, which takes its text from raw and would otherwise type the carriage
        // return.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        ScriptEntry e;
        e.line = line_no;
        auto bad = [&](const std::string& why) {
            *error = "line " + std::to_string(line_no) + ": " + why + ": " + line;
            return false;
        };
        if (line.rfind("@check", 0) == 0) {
            e.kind = ScriptEntry::Check;
            e.text = trim(line.substr(6));
            if (e.text.empty()) return bad("a checkpoint needs a name");
        } else if (line.rfind("type:", 0) == 0) {
            e.kind = ScriptEntry::Type;
            e.text = raw.substr(raw.find("type:") + 5);   // spaces included, as written
        } else if (line.rfind("click:", 0) == 0 || line.rfind("dclick:", 0) == 0 || line.rfind("rclick:", 0) == 0) {
            e.kind = line[0] == 'c' ? ScriptEntry::Click : line[0] == 'd' ? ScriptEntry::DoubleClick : ScriptEntry::RightClick;
            if (!cell(line.substr(line.find(':') + 1), &e.row, &e.col)) return bad("expected ROW,COL (1-based)");
        } else if (line.rfind("button:", 0) == 0) {
            e.kind = ScriptEntry::Button;
            e.text = trim(line.substr(7));
            if (e.text.empty()) return bad("a button needs its label");
        } else if (line.rfind("menu:", 0) == 0) {
            e.kind = ScriptEntry::Menu;
            std::string path = line.substr(5);
            // The first slash splits, so an entry may hold slashes itself: "File/Save/As" is entry
            // "Save/As" of menu "File".
            size_t slash = path.find('/');
            if (slash == std::string::npos) return bad("expected MENU/ENTRY");
            e.text = trim(path.substr(0, slash));
            e.entry = trim(path.substr(slash + 1));
            if (e.text.empty() || e.entry.empty()) return bad("expected MENU/ENTRY");
        } else if (line.rfind("wait:", 0) == 0) {
            e.kind = ScriptEntry::Wait;
            if (!number(line.substr(5), &e.cs)) return bad("expected a number of centiseconds");
        } else {
            e.kind = ScriptEntry::Key;
            if (!keystroke_for_name(line, &e.key)) return bad("no keystroke gives this key name");
        }
        out->push_back(std::move(e));
        if (end == text.size()) break;
    }
    return true;
}

}  // namespace kelp::platform
