#include "interp/source_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "interp/builtin_table.h"
#include "interp/source_layout.h"
#include "interp/source_outline.h"
#include "interp/statements.h"
#include "object/tokenizer.h"

namespace kelp {

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

void add(std::vector<SourceProblem>* out, int line, int column, int width, CheckKind kind,
         std::initializer_list<std::string_view> texts = {}) {
    out->push_back({line, column, width, kind, check_message(kind, texts)});
}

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

// The pairs of a line's text (or of a brace group's, `offset` columns further on), read in its
// tokens: a quoted string runs to its quote or the end of the line, and a brace group is a line of
// its own. The first problem is told; false then.
bool check_pairs_in(std::string_view text, size_t offset, int number, std::vector<SourceProblem>* out) {
    std::vector<std::pair<char, size_t>> open;   // the character and its column, from 0
    LineTokens scan(text);
    LineToken t;
    while (scan.next(&t) && !t.comment) {
        if (t.kind == LineToken::Quoted) {
            if (t.end == t.value_start + t.value.size()) {   // no closing quote: it ran to the end
                size_t quote = t.value_start - 1;
                add(out, number, static_cast<int>(offset + quote) + 1, static_cast<int>(t.end - quote),
                    CheckKind::QuoteNotClosed, {std::string(1, text[quote])});
                return false;
            }
            continue;
        }
        if (t.kind == LineToken::Brace) {
            std::string_view inner = t.value.substr(1);
            if (!inner.empty() && inner.back() == '}') inner.remove_suffix(1);
            if (!check_pairs_in(inner, offset + t.value_start + 1, number, out)) return false;
            continue;
        }
        if (t.kind != LineToken::Char) continue;
        char c = t.value[0];
        size_t at = offset + t.start;
        if (c == '(' || c == '[') {
            open.emplace_back(c, at);
        } else if (c == ')' || c == ']') {
            char want = c == ')' ? '(' : '[';
            std::string closing(1, c);
            if (open.empty()) {
                add(out, number, static_cast<int>(at) + 1, 1,
                    c == ']' ? CheckKind::BracketClosesNothing : CheckKind::ClosesNothing, {closing});
                return false;
            }
            if (open.back().first != want) {
                add(out, number, static_cast<int>(at) + 1, 1, CheckKind::ClosesOther,
                    {closing, std::string(1, open.back().first), std::to_string(open.back().second + 1)});
                return false;
            }
            open.pop_back();
        }
    }
    if (!open.empty()) {
        add(out, number, static_cast<int>(open.front().second) + 1, 1, CheckKind::NotClosed,
            {std::string(1, open.front().first)});
        return false;
    }
    return true;
}

void check_pairs(const std::string& line, int number, std::vector<SourceProblem>* out) {
    check_pairs_in(line, 0, number, out);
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
                        add(out, n, 0, 0, CheckKind::TabsMixed,
                            {relation(kelp), std::to_string(before_number), std::to_string(tab), relation_again(other)});
                        break;
                    }
                }
            }
        }
        before = &line;
        before_number = n;
    }
}

// ---- calls ---------------------------------------------------------------------------------------

// A call the checker can judge: not poly, whose class is the first argument's, at run time.
bool is_call(const LineToken& t) { return is_call_token(t) && fold_name(t.label) != "poly"; }

bool is_word(const LineToken& t, const char* folded) {
    return t.kind == LineToken::Word && !t.labelled && fold_case(t.value) == folded;
}

// Whether a line's block (the more deeply indented lines after it) runs as code: the block of a
// control keyword does; the block of any other line is handed to its call as data.
bool opens_code_block(const std::vector<LineToken>& tokens) {
    if (tokens.empty()) return false;
    for (const char* k : {"if", "else", "while", "for", "switch", "case"})
        if (is_word(tokens[0], k)) return true;
    return false;
}

// The number of arguments inside the parentheses that follow token `at` (0 without any): the
// values between commas (or semicolons) at the parentheses' own level.
int argument_count(const std::vector<LineToken>& tokens, size_t at) {
    if (at >= tokens.size() || tokens[at].kind != LineToken::Char || tokens[at].value != "(") return 0;
    int depth = 0, count = 0;
    bool value = false;
    for (size_t k = at + 1; k < tokens.size(); ++k) {
        const LineToken& t = tokens[k];
        if (t.kind == LineToken::Char && t.value == "(") {
            ++depth;
            value = true;
        } else if (t.kind == LineToken::Char && t.value == ")") {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0 && t.kind == LineToken::Char && (t.value == "," || t.value == ";")) {
            if (value) ++count;
            value = false;
        } else {
            value = true;
        }
    }
    return count + (value ? 1 : 0);
}

std::vector<LineToken> code_tokens(std::string_view text) {
    std::vector<LineToken> tokens;
    LineTokens scan(text);
    LineToken t;
    while (scan.next(&t) && !t.comment) tokens.push_back(t);
    return tokens;
}

// The calls of a line's text (or of a brace group inside it, `offset` columns further on).
void check_calls_in(std::string_view text, size_t offset, int number, const SourceSet& set,
                    std::vector<SourceProblem>* out) {
    std::vector<LineToken> tokens = code_tokens(text);
    if (!tokens.empty() && is_word(tokens[0], "new")) return;   // New's names are declarations
    for (size_t k = 0; k < tokens.size(); ++k) {
        const LineToken& t = tokens[k];
        if (t.kind == LineToken::Brace) {
            std::string_view inner = t.value.substr(1);
            if (!inner.empty() && inner.back() == '}') inner.remove_suffix(1);
            check_calls_in(inner, offset + t.value_start + 1, number, set, out);
            continue;
        }
        if (!is_call(t)) continue;
        std::string shown = std::string(t.label) + ":" + std::string(t.value);
        int column = static_cast<int>(offset + t.start) + 1;
        int width = static_cast<int>(t.end - t.start);
        if (builtin_class(t.label) && set.resolve(t.label, t.value).kind == SourceSet::Resolution::None)
            add(out, number, column, width, CheckKind::UnknownMethod, {shown, t.label});
        int args = argument_count(tokens, k + 1);
        if (args > kMaxBuiltinArgs)
            add(out, number, column, width, CheckKind::TooManyArguments, {shown, std::to_string(args)});
    }
}

// The calls of a method's lines (the header is entry[0]).
void check_calls(const std::vector<std::string>& entry, const std::vector<int>& numbers, const SourceSet& set,
                 std::vector<SourceProblem>* out) {
    int data_above = -1;   // lines indented more deeply than this are a block of data
    int previous = -1;     // the indentation of the last line of code
    bool previous_opens_code = false;
    for (size_t i = 1; i < entry.size(); ++i) {
        const std::string& line = entry[i];
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        int indent = static_cast<int>(first);
        if (data_above >= 0 && indent > data_above) continue;
        data_above = -1;
        if (previous >= 0 && indent > previous && !previous_opens_code) {
            data_above = previous;
            continue;
        }
        std::vector<LineToken> tokens = code_tokens(line);
        if (tokens.empty()) continue;   // a comment
        check_calls_in(line, 0, numbers[i], set, out);
        previous = indent;
        previous_opens_code = opens_code_block(tokens);
    }
}

}  // namespace

std::vector<SourceProblem> check_source(const std::vector<std::string>& lines) { return check_source(lines, SourceSet()); }

std::vector<SourceProblem> check_source(const std::vector<std::string>& lines, const SourceSet& beside) {
    std::vector<SourceProblem> out;
    std::vector<std::string> raw = lines;
    if (!raw.empty() && raw[0].compare(0, 3, "\xEF\xBB\xBF") == 0) raw[0].erase(0, 3);

    // This file first, then the others: what a call finds, and which classes are declared.
    const std::string self;
    SourceOutline outline = outline_source(raw);
    SourceSet set;
    set.add(&self, &outline);
    set.add_all(beside);

    size_t next = 0;
    SourceEntries entries([&](std::string* line) {
        if (next >= raw.size()) return false;
        *line = raw[next++];
        return true;
    });
    std::set<int> statements;   // the lines of headers that read as statements
    std::map<std::pair<std::string, std::string>, int> defined;

    std::vector<std::string> entry;
    std::vector<int> numbers;
    while (entries.next(&entry, &numbers)) {
        for (size_t i = 0; i < entry.size(); ++i) check_pairs(entry[i], numbers[i], &out);
        check_indentation(raw, numbers, &out);
        int at = numbers[0];
        // Indented lines before the first header make an entry that starts with a space.
        if (!starts_entry(entry[0])) continue;
        Header h = read_header(entry[0]);
        int word_width = static_cast<int>(h.word.size());
        if (h.statement) {
            statements.insert(at);
            add(&out, at, 1, 0, CheckKind::StatementInColumn1);
            continue;
        }
        auto key = std::make_pair(h.names.cls, h.names.method);
        auto [where, fresh] = defined.emplace(key, at);
        if (!fresh) {
            if (h.names.declaration())
                add(&out, at, 1, word_width, CheckKind::DeclaredTwice, {h.names.method, std::to_string(where->second)});
            else
                add(&out, at, 1, word_width, CheckKind::DefinedTwice,
                    {h.names.cls + ":" + h.names.method, std::to_string(where->second)});
        }
        if (h.names.declaration()) continue;
        std::string builtin = builtin_named(h.names);
        if (!builtin.empty())
            add(&out, at, 1, word_width, CheckKind::TakesBuiltinPlace, {h.word, builtin});
        else if (h.names.cls == "kelp" && is_keyword(h.names.method))
            add(&out, at, 1, word_width, CheckKind::KeywordMethod, {h.word});
        for (const std::string& p : h.params)
            if (is_keyword(fold_case(p))) add(&out, at, 0, 0, CheckKind::KeywordParameter, {p});
        check_calls(entry, numbers, set, &out);
    }
    // A parent must be declared: the method lookup reports error 708 for one that is not.
    for (const OutlineEntry& e : outline.entries) {
        if (!e.declaration() || statements.count(e.line)) continue;
        for (const OutlineParent& p : e.parents)
            if (!set.declared(p.name))
                add(&out, p.line, p.column - 6, p.width + 7, CheckKind::UnknownParent,
                    {p.written});
    }
    std::stable_sort(out.begin(), out.end(), [](const SourceProblem& a, const SourceProblem& b) { return a.line < b.line; });
    return out;
}

}  // namespace kelp
