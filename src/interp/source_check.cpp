#include "interp/source_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "interp/builtin_table.h"
#include "interp/source_layout.h"
#include "interp/statements.h"
#include "object/tokenizer.h"

namespace kelp {

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

bool is_keyword(const std::string& folded) {
    for (const BuiltinEntry* e = kKeywordBuiltins; e->method; ++e)
        if (folded == e->method) return true;
    return false;
}

// The built-in a method of class `cls` named `method` takes the place of ("File:Write"), or "".
std::string builtin_named(const EntryNames& names) {
    for (const BuiltinEntry* const* t = kBuiltinTables; *t; ++t) {
        for (const BuiltinEntry* e = *t; e->method; ++e) {
            if (!e->cls) continue;
            if (fold_name(e->cls) == names.cls && fold_name(e->method) == names.method) {
                std::string shown = e->cls;
                shown += ":";
                shown += e->method;
                if (!shown.empty()) shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
                size_t colon = shown.find(':');
                if (colon + 1 < shown.size())
                    shown[colon + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[colon + 1])));
                return shown;
            }
        }
    }
    return {};
}

bool name_char(unsigned char c) { return is_word_char(c) && c >= 0x20; }

// Whether a word is a plain name (a parameter, a class): a letter or "_" first, then letters,
// digits and "_" (and the OEM letters above 127).
bool plain_name(const std::string& w) {
    if (w.empty()) return false;
    unsigned char first = static_cast<unsigned char>(w[0]);
    if (first >= '0' && first <= '9') return false;
    for (char c : w)
        if (!name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// The line up to a comment ("|" outside quotes).
std::string without_comment(const std::string& line) {
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (is_quote(c)) {
            quote = c;
        } else if (c == '|') {
            return line.substr(0, i);
        }
    }
    return line;
}

// ---- one line: pairs ----------------------------------------------------------------------------

void check_pairs(const std::string& line, int number, std::vector<SourceProblem>* out) {
    std::vector<std::pair<char, size_t>> open;
    char quote = 0;
    size_t quote_at = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        int column = static_cast<int>(i) + 1;
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (is_quote(c)) {
            quote = c;
            quote_at = i;
        } else if (c == '|') {
            break;
        } else if (c == '(' || c == '[') {
            open.emplace_back(c, i);
        } else if (c == ')' || c == ']') {
            char want = c == ')' ? '(' : '[';
            if (open.empty()) {
                out->push_back({number, column, std::string("'") + c + "' closes nothing"});
                return;
            }
            if (open.back().first != want) {
                out->push_back({number, column,
                                std::string("'") + c + "' closes the '" + open.back().first + "' of column " +
                                    std::to_string(open.back().second + 1)});
                return;
            }
            open.pop_back();
        }
    }
    if (quote) {
        out->push_back({number, static_cast<int>(quote_at) + 1,
                        std::string("the quote ") + quote + " is not closed in this line"});
        return;
    }
    if (!open.empty())
        out->push_back({number, static_cast<int>(open.front().second) + 1,
                        std::string("'") + open.front().first + "' is not closed in this line"});
}

// ---- headers ----------------------------------------------------------------------------------

struct Header {
    EntryNames names;
    std::string word;                   // the first word as written
    std::vector<std::string> params;    // the parameter names (a "*" before one left out)
    bool statement = false;             // it reads as a statement, not as a header
};

// Reads a header: its names and parameters, and whether it looks like a statement instead (an
// assignment, a call with values, a keyword).
Header read_header(const std::string& line) {
    Header h;
    h.names = parse_entry_header(line);
    h.word = std::string(header_first_word(line));
    bool quoted = false;
    for (char c : h.word) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c != ':' && c != '.' && !name_char(static_cast<unsigned char>(c))) h.statement = true;
    }
    if (!h.names.declaration() && h.names.cls == "kelp" && is_keyword(h.names.method)) h.statement = true;
    if (h.names.declaration()) return h;
    size_t after = line.find(h.word) + h.word.size();
    std::string rest = trimmed(without_comment(line.substr(after)));
    if (rest.empty()) return h;
    // The parameters: names, with "*" before those passed by reference, between commas or
    // spaces, in parentheses or not.
    bool parens = rest.front() == '(';
    if (parens) {
        if (rest.back() != ')') {
            h.statement = true;
            return h;
        }
        rest = rest.substr(1, rest.size() - 2);
    }
    std::string name;
    auto take = [&]() {
        if (name.empty()) return;
        std::string n = name[0] == '*' ? name.substr(1) : name;
        if (!plain_name(n)) h.statement = true;
        h.params.push_back(n);
        name.clear();
    };
    for (char c : rest) {
        if (c == ',' || c == ' ') take();
        else name += c;
    }
    take();
    return h;
}

// ---- indentation ----------------------------------------------------------------------------------

// The column a line's text starts at with tabs of `tab` columns; -1 for a line of blanks only.
int indent_with(const std::string& raw, int tab) {
    int col = 0;
    for (char c : raw) {
        if (c == ' ') ++col;
        else if (c == '\t') col = (col / tab + 1) * tab;
        else return col;
    }
    return -1;
}

int order(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

// How a line stands to the line before it.
const char* relation(int o) { return o < 0 ? "outside the block of" : (o > 0 ? "inside the block of" : "at the level of"); }
const char* relation_again(int o) { return o < 0 ? "outside its block" : (o > 0 ? "inside its block" : "at its level"); }

void check_indentation(const std::vector<std::string>& raw, const std::vector<int>& numbers,
                       std::vector<SourceProblem>* out) {
    const std::string* before = nullptr;
    int before_number = 0;
    for (int n : numbers) {
        if (n < 1 || static_cast<size_t>(n) > raw.size()) continue;
        const std::string& line = raw[static_cast<size_t>(n) - 1];
        if (indent_with(line, 8) < 0) continue;
        if (before) {
            std::string lead_a = before->substr(0, before->find_first_not_of(" \t"));
            std::string lead_b = line.substr(0, line.find_first_not_of(" \t"));
            std::string both = lead_a + lead_b;
            bool mixed = both.find('\t') != std::string::npos && both.find(' ') != std::string::npos;
            if (mixed) {
                int kelp = order(indent_with(line, 8), indent_with(*before, 8));
                for (int tab : {4, 2}) {
                    int other = order(indent_with(line, tab), indent_with(*before, tab));
                    if (other != kelp) {
                        out->push_back({n, 0,
                                        "tabs and spaces mixed: with tabs of 8 columns, as Kelp reads them, this line is " +
                                            std::string(relation(kelp)) + " line " + std::to_string(before_number) +
                                            "; with tabs of " + std::to_string(tab) + " it would be " + relation_again(other)});
                        break;
                    }
                }
            }
        }
        before = &line;
        before_number = n;
    }
}

}  // namespace

std::vector<SourceProblem> check_source(const std::vector<std::string>& lines) {
    std::vector<SourceProblem> out;
    std::vector<std::string> raw = lines;
    if (!raw.empty() && raw[0].compare(0, 3, "\xEF\xBB\xBF") == 0) raw[0].erase(0, 3);

    size_t next = 0;
    SourceEntries entries([&](std::string* line) {
        if (next >= raw.size()) return false;
        *line = raw[next++];
        return true;
    });
    struct Seen {
        int line;
        Header header;
    };
    std::vector<Seen> headers;
    std::map<std::pair<std::string, std::string>, int> defined;
    std::set<std::string> known_classes;
    for (const char* const* d = kBuiltinClasses; *d; ++d) known_classes.insert(parse_entry_header(*d).method);
    known_classes.insert("kelp");

    std::vector<std::string> entry;
    std::vector<int> numbers;
    while (entries.next(&entry, &numbers)) {
        for (size_t i = 0; i < entry.size(); ++i) check_pairs(entry[i], numbers[i], &out);
        check_indentation(raw, numbers, &out);
        int at = numbers[0];
        // Indented lines before the first header make an entry that starts with a space.
        if (!starts_entry(entry[0])) continue;
        Header h = read_header(entry[0]);
        headers.push_back({at, h});
        if (h.statement) {
            out.push_back({at, 1, "this line begins in column 1, so it starts a new method, but it reads as a statement: indent it"});
            continue;
        }
        if (h.names.declaration()) known_classes.insert(h.names.method);
        else known_classes.insert(h.names.cls);
        auto key = std::make_pair(h.names.cls, h.names.method);
        auto [where, fresh] = defined.emplace(key, at);
        if (!fresh) {
            std::string what = h.names.declaration() ? "the class " + h.names.method + " is declared"
                                                     : "the method " + h.names.cls + ":" + h.names.method + " is defined";
            out.push_back({at, 1, what + " again (first at line " + std::to_string(where->second) +
                                      "); the later one is the one kept"});
        }
        if (h.names.declaration()) continue;
        std::string builtin = builtin_named(h.names);
        if (!builtin.empty())
            out.push_back({at, 1, "the method " + h.word + " takes the place of the built-in " + builtin});
        else if (h.names.cls == "kelp" && is_keyword(h.names.method))
            out.push_back({at, 1, "the method " + h.word + " has the name of a keyword"});
        for (const std::string& p : h.params)
            if (is_keyword(fold_case(p))) out.push_back({at, 0, "the parameter " + p + " is a keyword"});
    }
    // Parents are checked once every class of the file is known.
    for (const Seen& s : headers) {
        if (!s.header.names.declaration() || s.header.statement) continue;
        std::string rest = without_comment(source_line(raw[static_cast<size_t>(s.line) - 1]));
        std::string folded = fold_case(rest);
        size_t pos = 0;
        while ((pos = folded.find("parent:", pos)) != std::string::npos) {
            if (pos > 0 && folded[pos - 1] != ' ') {
                pos += 7;
                continue;
            }
            size_t end = rest.find(' ', pos);
            std::string parent = rest.substr(pos + 7, end == std::string::npos ? std::string::npos : end - pos - 7);
            if (!parent.empty() && !known_classes.count(fold_name(parent)))
                out.push_back({s.line, static_cast<int>(pos) + 1,
                               "parent:" + parent + " names no class this file declares or has methods of"});
            pos += 7;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const SourceProblem& a, const SourceProblem& b) { return a.line < b.line; });
    return out;
}

}  // namespace kelp
