/*
 * Turns questions about a document, or a position in it, into protocol JSON. Three ways of
 * counting meet here: the client's units in its encoding, bytes of the raw line, and columns of
 * the line as source_line gives it. Requests go from units to bytes to columns, and answers go
 * back the same way. Definition and hover find their token through cursor_at and resolve it
 * against the workspace's SourceSet, while completion scans the text before the cursor. Outline
 * entries and problems count lines from 1, the protocol from 0.
 */
#include "lsp/features.h"

#include <algorithm>
#include <set>

#include "interp/builtin_notes.h"
#include "interp/builtin_table.h"
#include "interp/source_check.h"
#include "interp/source_layout.h"
#include "object/tokenizer.h"

namespace kelp::lsp {

namespace {

// Protocol numbers.
constexpr int kSymbolClass = 5, kSymbolMethod = 6, kSymbolFunction = 12;
constexpr int kCompletionMethod = 2, kCompletionFunction = 3;

json position(long long line, int character) { return {{"line", line}, {"character", character}}; }

// The editor's range of source columns [from, to) of line `index`.
json range_of(const std::vector<std::string>& lines, int index, int from, int to, Encoding encoding) {
    std::string_view raw = checked_line(lines, static_cast<size_t>(index));
    // A source column has to become a byte of the raw line first, since units are counted over raw
    // bytes.
    int a = units_before(raw, byte_of_column(raw, from), encoding);
    int b = units_before(raw, byte_of_column(raw, to), encoding);
    // The end is held at or after the start, so a reversed pair gives an empty range.
    return {{"start", position(index, a)}, {"end", position(index, std::max(a, b))}};
}

int line_units(const std::vector<std::string>& lines, int index, Encoding encoding) {
    std::string_view raw = checked_line(lines, static_cast<size_t>(index));
    return units_before(raw, raw.size(), encoding);
}

// From the start of line `first` to the end of line `last` (lines from 1).
json lines_range(const std::vector<std::string>& lines, int first, int last, Encoding encoding) {
    return {{"start", position(first - 1, 0)}, {"end", position(last - 1, line_units(lines, last - 1, encoding))}};
}

// Takes off one pair of quotes, and needs both: a single quote character on its own stays as it
// is.
std::string unquoted(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// Where a header's first word divides into its class and method parts: the ":" outside quotes.
size_t header_colon(std::string_view word) {
    bool quoted = false;
    for (size_t i = 0; i < word.size(); ++i) {
        // For "a:b":run, quotes included, the colon at 2 is skipped and 5 is returned. An unclosed
        // quote hides the colons after it.
        if (word[i] == '"') quoted = !quoted;
        else if (!quoted && word[i] == ':') return i;
    }
    return std::string_view::npos;
}

// What follows the header's first word, without a comment: the parameters or the elements.
std::string header_detail(const OutlineEntry& e) {
    // The min keeps substr from throwing if the word is longer than the header.
    std::string rest = e.header.substr(std::min(e.header.size(), e.word.size()));
    LineTokens scan(rest);
    LineToken t;
    size_t end = rest.size();
    while (scan.next(&t))
        if (t.comment) {
            // The tokenizer decides where a comment begins; t.start is already an offset into
            // rest, so it can serve as the new length.
            end = t.start;
            break;
        }
    rest.resize(end);
    size_t a = rest.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return rest.substr(a, rest.find_last_not_of(' ') - a + 1);
}

// The token under source column `column` of a line (or the word that ends there); inside a brace
// group, the token of the group's own line. `offset` receives where the token's text begins.
bool token_at(std::string_view text, size_t offset, int column, LineToken* token, size_t* at) {
    // Token positions are relative to this text, while the column belongs to the whole line, so
    // offset is added before they are compared.
    LineTokens scan(text);
    LineToken t;
    bool found = false;
    const size_t c = static_cast<size_t>(column);
    while (scan.next(&t)) {
        size_t start = offset + t.start, end = offset + t.end;
        // Tokens come from left to right, so none after this one can hold the column.
        if (c < start) break;
        if (t.kind == LineToken::Brace && c > start && c < end) {
            // The opening brace is dropped here, which is why the inner text begins at value_start
            // + 1. The closing one may be absent in a group still being typed.
            std::string_view inner = t.value.substr(1);
            if (!inner.empty() && inner.back() == '}') inner.remove_suffix(1);
            // When nothing inside the group matches, the brace token itself is the answer.
            if (token_at(inner, offset + t.value_start + 1, column, token, at)) return true;
        }
        if (c < end || (c == end && t.kind == LineToken::Word)) {
            *token = t;
            *at = offset;
            // A word at columns 0 to 3 is kept for column 3, but the scan goes on: a token that
            // starts at 3 replaces it.
            found = true;
            if (c < end) return true;   // a token the column is in wins over one that ended there
        }
    }
    return found;
}

// A filled Cursor should stay where it is: copying or moving it can leave the token's views
// pointing at the old text. The line counts from 0, and offset is what to add to the token's
// positions to get columns of the whole line.
struct Cursor {
    int line = -1;
    std::string text;   // the line as the source reader keeps it; the token's views point into it
    LineToken token;
    size_t offset = 0;
};

// Fills the cursor from a client position, and fails for a line outside the document, a negative
// character or a column with no token.
bool cursor_at(const SourceDocument& d, TextPosition at, Encoding encoding, Cursor* c) {
    if (at.line < 0 || at.line >= static_cast<long long>(d.lines.size()) || at.character < 0) return false;
    c->line = static_cast<int>(at.line);
    std::string_view raw = checked_line(d.lines, static_cast<size_t>(at.line));
    // The client's number may be too large for an int, so it is capped at 2^30 before the cast.
    int units = static_cast<int>(std::min<long long>(at.character, 1 << 30));
    int column = column_of_byte(raw, byte_at_units(raw, units, encoding));
    // The text must be stored in the cursor before the scan, because the token will refer to it.
    c->text = source_line(std::string(raw));
    return token_at(c->text, 0, column, &c->token, &c->offset);
}

json token_range(const SourceDocument& d, const Cursor& c, Encoding encoding) {
    return range_of(d.lines, c.line, static_cast<int>(c.offset + c.token.start), static_cast<int>(c.offset + c.token.end),
                    encoding);
}

// The location of an entry: its header's first word.
json location_of(const Workspace& workspace, const SourceSet::Place& place, Encoding encoding) {
    // A null JSON means there is no place to show; definition_at leaves such results out of its
    // list.
    if (!place.path || !place.entry) return nullptr;
    const std::vector<std::string>* lines = workspace.lines_of(*place.path);
    if (!lines) return nullptr;
    return {{"uri", *place.path},
            {"range", range_of(*lines, place.entry->line - 1, 0, static_cast<int>(place.entry->word.size()), encoding)}};
}

// The entry of the document that holds line `line` (from 1), or null.
const OutlineEntry* entry_holding(const SourceDocument& d, int line) {
    // Both ends belong to the entry, and the first entry that matches wins.
    for (const OutlineEntry& e : d.outline.entries)
        if (e.line <= line && line <= e.last_line) return &e;
    return nullptr;
}

// A built-in's name with its capitals.
std::string builtin_name(const BuiltinEntry& b) {
    // The notes carry the capitals; without a note the table's own spelling is used. A null class
    // stands for the root class, which the notes know as an empty string.
    if (const BuiltinNote* n = builtin_note(b.cls ? b.cls : "", b.method))
        return *n->cls ? std::string(n->cls) + ":" + n->method : std::string(n->method);
    return b.cls ? std::string(b.cls) + ":" + b.method : std::string(b.method);
}

std::string arguments(int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

std::string file_name(const std::string& uri) {
    std::string path = uri_to_path(uri);
    // A URI that gives no path is cut at its last slash in the same way.
    const std::string& shown = path.empty() ? uri : path;
    size_t slash = shown.rfind('/');
    return slash == std::string::npos ? shown : shown.substr(slash + 1);
}

}  // namespace

json diagnostics_of(Workspace& workspace, const SourceDocument& d, Encoding encoding) {
    SourceSet beside = workspace.program(d, true);
    json out = json::array();
    for (const SourceProblem& p : check_source(d.lines, beside)) {
        // Column 0 marks the whole line. Otherwise columns count from 1 and at least one is
        // marked: column 5 with width 0 covers source columns 4 to 5.
        int index = p.line - 1;
        json range = p.column == 0 ? lines_range(d.lines, p.line, p.line, encoding)
                                   : range_of(d.lines, index, p.column - 1, p.column - 1 + std::max(p.width, 1), encoding);
        const CheckCode& code = check_code(p.kind);
        out.push_back({{"range", range},
                       {"severity", static_cast<int>(code.severity)},
                       {"code", code.code},
                       {"source", "kelp"},
                       {"message", p.message}});
    }
    return out;
}

// Gathers methods under their classes in one pass over the outline, then merges classes and root
// methods by line. A class may be declared after its methods, or not at all, so a group can start
// from either kind of entry.
json document_symbols(const SourceDocument& d, Encoding encoding) {
    struct Group {
        std::string cls;
        json symbol;
        json children = json::array();
        // Entry lines count from 1, so a first of 0 means that no entry has been added yet.
        int first = 0, last = 0;
    };
    std::vector<Group> groups;
    std::vector<std::pair<int, json>> roots;   // by line: the root class's methods
    // The reference points into the vector, and the next call may add a group and move them all,
    // so it must be used before then.
    auto group = [&](const std::string& cls) -> Group& {
        for (Group& g : groups)
            if (g.cls == cls) return g;
        groups.push_back(Group{cls, json(), json::array(), 0, 0});
        return groups.back();
    };
    for (const OutlineEntry& e : d.outline.entries) {
        size_t colon = header_colon(e.word);
        std::string cls_part = colon == std::string::npos ? std::string() : e.word.substr(0, colon);
        std::string method_part = colon == std::string::npos ? e.word : e.word.substr(colon + 1);
        // For Stack:push the colon is at 5, so the selection starts at 6 and covers just the
        // method's name.
        int name_from = colon == std::string::npos ? 0 : static_cast<int>(colon) + 1;
        json range = lines_range(d.lines, e.line, e.last_line, encoding);
        json selection = range_of(d.lines, e.line - 1, name_from, static_cast<int>(e.word.size()), encoding);
        std::string name = unquoted(method_part);
        // The protocol does not allow an empty symbol name, so the whole word stands in for one.
        if (name.empty()) name = e.word;
        if (e.declaration()) {
            // A declaration has its class name in names.method, a method has it in names.cls;
            // using these as the key brings both into one group.
            Group& g = group(e.names.method);
            // This replaces a symbol made earlier from a method's header, so the declaration's
            // name and selection win.
            g.symbol = {{"name", name}, {"kind", kSymbolClass}, {"selectionRange", selection}};
            std::string detail = header_detail(e);
            if (!detail.empty()) g.symbol["detail"] = detail;
            g.first = g.first ? std::min(g.first, e.line) : e.line;
            g.last = std::max(g.last, e.last_line);
            continue;
        }
        json symbol = {{"name", name}, {"range", range}, {"selectionRange", selection}};
        std::string detail = header_detail(e);
        if (!detail.empty()) symbol["detail"] = detail;
        if (colon == std::string::npos) {
            symbol["kind"] = kSymbolFunction;
            roots.emplace_back(e.line, symbol);
            continue;
        }
        symbol["kind"] = kSymbolMethod;
        Group& g = group(e.names.cls);
        // Until a declaration turns up, the class is shown by the class part of its first method's
        // header.
        if (g.symbol.is_null())
            g.symbol = {{"name", unquoted(cls_part).empty() ? e.names.cls : unquoted(cls_part)},
                        {"kind", kSymbolClass},
                        {"selectionRange", range_of(d.lines, e.line - 1, 0, static_cast<int>(colon), encoding)}};
        g.children.push_back(symbol);
        g.first = g.first ? std::min(g.first, e.line) : e.line;
        g.last = std::max(g.last, e.last_line);
    }
    std::vector<std::pair<int, json>> all = roots;
    for (Group& g : groups) {
        // The range runs from the group's first entry to its last, so it also covers entries of
        // other classes in between. It is set here because both ends are known only after the
        // pass.
        g.symbol["range"] = lines_range(d.lines, g.first, g.last, encoding);
        g.symbol["children"] = g.children;
        all.emplace_back(g.first, g.symbol);
    }
    // Each class sorts by its first line, among the root methods.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json out = json::array();
    for (auto& [line, symbol] : all) out.push_back(symbol);
    return out;
}

// Answers for three kinds of token: a parent: value inside a declaration leads to that class, a
// poly: call to every method of the name, and another call to the one method it resolves to. A
// call that resolves to a built-in has no source place and gives null.
json definition_at(Workspace& workspace, const SourceDocument& d, TextPosition at, Encoding encoding) {
    Cursor c;
    if (!cursor_at(d, at, encoding, &c) || c.token.comment) return nullptr;
    const LineToken& t = c.token;
    SourceSet set = workspace.program(d);
    json out = json::array();
    auto add = [&](const SourceSet::Place& place) {
        json location = location_of(workspace, place, encoding);
        if (!location.is_null()) out.push_back(location);
    };
    const OutlineEntry* entry = entry_holding(d, c.line + 1);
    // This test comes first, so that a parent: label in a declaration is not taken for a call to a
    // class of that name.
    if (entry && entry->declaration() && t.labelled && fold_name(t.label) == "parent" && !t.value.empty()) {
        add(set.find_declaration(fold_name(t.value)));
    } else if (is_call_token(t) && fold_name(t.label) == "poly") {
        for (const SourceSet::Place& place : set.methods_named(fold_name(t.value))) add(place);
    } else if (is_call_token(t)) {
        SourceSet::Resolution r = set.resolve(t.label, t.value);
        if (r.kind == SourceSet::Resolution::Source) add(r.place);
    }
    return out.empty() ? json(nullptr) : out;
}

json hover_at(Workspace& workspace, const SourceDocument& d, TextPosition at, Encoding encoding) {
    Cursor c;
    if (!cursor_at(d, at, encoding, &c) || c.token.comment) return nullptr;
    const LineToken& t = c.token;
    std::string text;
    if (t.kind == LineToken::Word && !t.labelled) {
        // An unlabelled word gets a hover if it is a root built-in that also has a note; other
        // words give null.
        const BuiltinNote* n = builtin_entry("", t.value) ? builtin_note("", t.value) : nullptr;
        if (!n) return nullptr;
        text = std::string("**") + n->method + "** (keyword)\n\n" + n->note;
    } else if (is_call_token(t) && fold_name(t.label) != "poly") {
        SourceSet set = workspace.program(d);
        SourceSet::Resolution r = set.resolve(t.label, t.value);
        if (r.kind == SourceSet::Resolution::Builtin) {
            const BuiltinNote* n = builtin_note(r.builtin->cls ? r.builtin->cls : "", r.builtin->method);
            text = "**" + builtin_name(*r.builtin) + "** (built-in, " + arguments(r.builtin->argc) + ")";
            // A built-in without a note still shows its name and argument count.
            if (n) text += std::string("\n\n") + n->note;
        } else if (r.kind == SourceSet::Resolution::Source) {
            text = "```kelp\n" + r.place.entry->header + "\n```\n" + file_name(*r.place.path) + ", line " +
                   std::to_string(r.place.entry->line);
        } else {
            return nullptr;
        }
    } else {
        return nullptr;
    }
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", token_range(d, c, encoding)}};
}

// Offers all methods of the class named before the colon; what is typed after it does not narrow
// the list. Wherever nothing can be offered the answer is an empty list, not null.
json completion_at(Workspace& workspace, const SourceDocument& d, TextPosition at, Encoding encoding) {
    json result = {{"isIncomplete", false}, {"items", json::array()}};
    if (at.line < 0 || at.line >= static_cast<long long>(d.lines.size()) || at.character < 0) return result;
    std::string_view raw = checked_line(d.lines, static_cast<size_t>(at.line));
    size_t byte = byte_at_units(raw, static_cast<int>(std::min<long long>(at.character, 1 << 30)), encoding);
    // A blank just before the cursor means that the word has ended.
    if (byte == 0 || raw[byte - 1] == ' ' || raw[byte - 1] == '\t') return result;
    // The last token before the cursor must be a word with a class label that ends at the cursor:
    // not a string, not a comment.
    std::string before = source_line(std::string(raw.substr(0, byte)));
    // The line is cut at the cursor, so the last token is what has been typed so far, whatever
    // follows it.
    LineTokens scan(before);
    LineToken t, last;
    bool any = false;
    while (scan.next(&t)) {
        last = t;
        any = true;
    }
    if (!any || last.comment || last.kind != LineToken::Word || !last.labelled || last.label.empty() ||
        last.end != before.size())
        return result;
    std::string cls = fold_name(last.label);
    // The edit replaces what stands between the colon and the cursor: for Word:at at the start of
    // a line, units 5 to 7.
    int from = units_before(raw, byte_of_column(raw, static_cast<int>(last.value_start)), encoding);
    json edit_range = {{"start", position(at.line, from)}, {"end", position(at.line, units_before(raw, byte, encoding))}};

    // Built-ins go in first, so a source method with the same name as one of them is not listed
    // again.
    std::set<std::string> seen;
    json& items = result["items"];
    for (const BuiltinEntry* const* table = kBuiltinTables; *table; ++table)
        for (const BuiltinEntry* e = *table; e->method; ++e) {
            // The insert comes last in the test, so names from other classes are not recorded as
            // seen.
            if (!e->cls || cls != e->cls || !seen.insert(e->method).second) continue;
            std::string name = builtin_name(*e);
            // If the name has no colon, npos + 1 is 0 and the whole name is taken.
            std::string method = name.substr(name.find(':') + 1);
            json item = {{"label", method},
                         {"kind", kCompletionFunction},
                         {"detail", name + " (" + arguments(e->argc) + ")"},
                         {"textEdit", {{"range", edit_range}, {"newText", method}}}};
            if (const BuiltinNote* n = builtin_note(e->cls, e->method)) item["documentation"] = n->note;
            items.push_back(item);
        }
    SourceSet set = workspace.program(d);
    for (const SourceSet::Place& place : set.methods_of(cls)) {
        const OutlineEntry& e = *place.entry;
        if (!seen.insert(e.names.method).second) continue;
        size_t colon = header_colon(e.word);
        std::string method = unquoted(colon == std::string::npos ? e.word : e.word.substr(colon + 1));
        items.push_back({{"label", method},
                         {"kind", kCompletionMethod},
                         {"detail", e.header},
                         {"textEdit", {{"range", edit_range}, {"newText", method}}}});
    }
    return result;
}

}  // namespace kelp::lsp
