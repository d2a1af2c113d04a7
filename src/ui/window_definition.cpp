/*
 * Turns the lines of a window definition into a tree of records. Parser walks the lines by
 * indentation: a line at the entry level starts a record, deeper lines add elements to it, and
 * under a menu entry they may open a submenu, which is read by recursion. Each line's body is
 * split by read_element into name and value pairs, copied into strings, so the records do not
 * depend on the source lines. Reading ends at the first line that fits nowhere, and its index is
 * handed back in rest.
 */
#include "ui/window_definition.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace kelp {

namespace {

constexpr const char* kItemKeywords[] = {"button", "chbox", "radio",  "group", "hline", "vline", "marker",
                                         "input",  "prompt", "array", "list",  "string", "text"};
constexpr const char* kSettingKeywords[] = {"before", "after", "display", "inpbefore", "inpafter", "magic",
                                            "attr",   "flrco", "save",    "restore",   "done",     "insmode",
                                            "type",   "msg",   "idle"};

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// An optional sign, digits and at most one point: "-.5" and "3." are numbers, while ".", "1.2.3"
// and an empty value are not and stay words.
bool is_number(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digits = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    return digits;
}

// Only spaces count; a line that starts with a tab has indentation 0.
size_t indentation(const std::string& line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// Reads one element at `at` (past any separators); false at the end of the body.
bool read_element(std::string_view body, size_t* at, DefElement* e) {
    size_t i = *at;
    while (i < body.size() && is_separator(body[i])) ++i;
    if (i >= body.size()) {
        *at = i;
        return false;
    }
    size_t start = i;
    while (i < body.size() && !is_separator(body[i]) && body[i] != ':') ++i;
    // Names are stored in lower case, which lets lookups and keyword tests compare exactly; values
    // keep their case.
    e->name = lowered(body.substr(start, i - start));
    if (i >= body.size() || body[i] != ':') {
        e->value.assign(1, '1');   // (assigning a literal trips a false warning of GCC 12)
        e->kind = DefValueKind::Flag;
        *at = i;
        return true;
    }
    ++i;   // the colon
    if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
        char quote = body[i++];
        size_t end = body.find(quote, i);
        // A quote that is never closed takes the rest of the line as its value.
        if (end == std::string_view::npos) end = body.size();
        e->value = std::string(body.substr(i, end - i));
        e->kind = DefValueKind::Quoted;
        *at = end < body.size() ? end + 1 : end;
        return true;
    }
    size_t vstart = i;
    while (i < body.size() && !is_separator(body[i])) ++i;
    e->value = std::string(body.substr(vstart, i - vstart));
    e->kind = is_number(e->value) ? DefValueKind::Number : DefValueKind::Word;
    *at = i;
    return true;
}

bool in(std::string_view word, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (word == list[i]) return true;
    return false;
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& lines) : lines_(lines) {}

    Definition run() {
        Definition d;
        size_t i = 0;
        while (i < lines_.size() && blank(lines_[i])) ++i;
        if (i < lines_.size()) i = entries(i, indentation(lines_[i]), std::string::npos, &d.records);
        // When a stop happened inside a submenu, stop_ holds the line that caused it; otherwise i
        // is the number of lines.
        d.rest = stopped_ ? stop_ : i;
        return d;
    }

private:
    // The entries at `base` and deeper, while lines are deeper than `parent` (npos: the top,
    // which has none); returns the index after them. A line that is no entry stops it all.
    size_t entries(size_t i, size_t base, size_t parent, std::vector<ParseRecord>* out) {
        while (i < lines_.size() && !stopped_) {
            const std::string& line = lines_[i];
            size_t ind = indentation(line);
            // A submenu ends at a line no deeper than its entry; one between the two is the
            // entry's own again.
            if (parent != std::string::npos && (blank(line) || ind <= parent || ind < base)) return i;
            // At the top level a blank line or one indented less than the first entry ends the
            // definition.
            if (ind < base || blank(line)) return stop(i);
            std::string_view body(line);
            body.remove_prefix(ind);
            if (body[0] == '|') {
                ++i;
                continue;
            }
            ParseRecord r;
            if (!parse_item_line(body, &r)) return stop(i);
            r.line = i;
            ++i;
            bool menu = is_menu_keyword(r.keyword);
            // A blank line ends the entry at any depth, so the bodies read here hold at least one
            // character and more[0] exists.
            while (i < lines_.size() && !stopped_ && !blank(lines_[i]) && indentation(lines_[i]) > ind) {
                std::string_view more(lines_[i]);
                more.remove_prefix(indentation(lines_[i]));
                if (more[0] == '|') {
                    ++i;
                    continue;
                }
                ParseRecord sub;
                // This parse only looks ahead. On a match the same line is read again by entries
                // as the first of the submenu, which uses up at least that line, so the loop moves
                // on.
                if (menu && parse_item_line(more, &sub) &&
                    (is_menu_keyword(sub.keyword) || sub.keyword == "hline")) {
                    i = entries(i, indentation(lines_[i]), ind, &r.submenu);
                    continue;
                }
                parse_elements(more, &r.elements);
                ++i;
            }
            // The record is kept even when a line inside its submenu stopped the reading, so what
            // was read up to there survives.
            out->push_back(std::move(r));
        }
        return i;
    }

    // Setting stopped_ makes the loops at every level of the recursion end, so the first stop is
    // the one that stays.
    size_t stop(size_t i) {
        stopped_ = true;
        stop_ = i;
        return i;
    }

    // Held by reference: the lines must outlive the parser.
    const std::vector<std::string>& lines_;
    bool stopped_ = false;
    size_t stop_ = 0;
};

}  // namespace

// Searched from the back, so the last of several equal names wins: "row:1 row:4" gives 4. The name
// must be given in lower case, and the pointer lasts only while elements is unchanged.
const DefElement* ParseRecord::element(std::string_view name) const {
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

std::string ParseRecord::text(std::string_view name) const {
    const DefElement* e = element(name);
    return e ? e->value : std::string();
}

// A missing element and a value of 0 look the same here; a name given without a value reads as 1.
int ParseRecord::number(std::string_view name) const {
    const DefElement* e = element(name);
    return e ? definition_number(e->value) : 0;
}

// Reads the leading whole number: "3.7" gives 3, "40000" gives 32767, and text without leading
// digits gives 0.
int definition_number(const std::string& value) {
    constexpr long kLimit = 32767;
    long n = std::strtol(value.c_str(), nullptr, 10);   // (saturates rather than overflows)
    return static_cast<int>(std::clamp(n, -kLimit, kLimit));
}

// Needs a name that starts with a letter and runs straight into a colon. The keyword is not
// checked against the known ones, and out is untouched when the result is false.
bool parse_item_line(std::string_view body, ParseRecord* out) {
    size_t n = 0;
    if (body.empty() || !((body[0] >= 'a' && body[0] <= 'z') || (body[0] >= 'A' && body[0] <= 'Z'))) return false;
    while (n < body.size() && is_name_char(body[n])) ++n;
    if (n >= body.size() || body[n] != ':') return false;
    size_t at = 0;
    DefElement first;
    read_element(body, &at, &first);
    out->keyword = first.name;
    out->value = first.value;
    out->kind = first.kind;
    parse_elements(body.substr(at), &out->elements);
    return true;
}

// Appends to what is there, so elements on a continuation line come later and override those of
// the entry's first line.
void parse_elements(std::string_view body, std::vector<DefElement>* out) {
    size_t at = 0;
    for (DefElement e; read_element(body, &at, &e);) out->push_back(e);
}

bool is_item_keyword(std::string_view k) { return in(k, kItemKeywords, std::size(kItemKeywords)); }
bool is_menu_keyword(std::string_view k) { return k == "menu" || k == "mline"; }
bool is_setting_keyword(std::string_view k) { return in(k, kSettingKeywords, std::size(kSettingKeywords)); }

Definition parse_definition(const std::vector<std::string>& lines) { return Parser(lines).run(); }

}  // namespace kelp
