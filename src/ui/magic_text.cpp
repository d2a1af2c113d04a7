/*
 * Handles text with parts in braces, which are either expressions to evaluate or window items to
 * create. split_magic cuts the text into parts, and the other functions write them to a window,
 * join them into a string or measure the space they need. Evaluation yields a list of lines, which
 * a window shows one below the other and the string forms join with spaces. Measuring evaluates
 * the expressions too, so any side effects they have happen then as well. Writing rechecks the
 * window after evaluating, since it may no longer be the current one.
 */
#include "ui/magic_text.h"

#include <algorithm>

#include "base/errors.h"
#include "interp/text_eval.h"
#include "object/text.h"
#include "object/value_access.h"
#include "ui/text_window.h"
#include "ui/window_definition.h"
#include "ui/window_items.h"
#include "ui/window_output.h"

namespace kelp {

namespace {

constexpr const char* kEmbeddedKeywords[] = {"chbox", "hline", "marker", "input",  "radio", "group",
                                             "prompt", "button", "list",  "array", "string"};

// Whether a part in braces defines an item: its first word is an item keyword with a colon.
bool is_item_part(std::string_view part) {
    // Leading spaces are skipped and the colon must follow the word directly: "Button:ok" is an
    // item, "button :ok" an expression.
    size_t i = part.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    size_t start = i;
    while (i < part.size() && ((part[i] >= 'a' && part[i] <= 'z') || (part[i] >= 'A' && part[i] <= 'Z'))) ++i;
    if (i == start || i >= part.size() || part[i] != ':') return false;
    std::string word(part.substr(start, i - start));
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (const char* k : kEmbeddedKeywords)
        if (word == k) return true;
    return false;
}

// The text of a value as lines: a text gives each of its lines (whichever line the value names,
// as a window shows a text whole), anything else the one text it reads as.
std::vector<std::string> value_lines(const Value& v) {
    std::vector<std::string> lines;
    Image* text = v.type() == T_TEXT ? text_object_of(&v) : nullptr;
    if (text) text = text_first_line(text);
    if (text) {
        auto visit = [&](Image* line) {
            lines.emplace_back(text_line_of(line));
            // The visitor answers false once 4096 lines are collected.
            return lines.size() < 4096;
        };
        walk_text_lines(text, visit);
        return lines;
    }
    lines.push_back(text_copy(&v));
    return lines;
}

// A null result gives no lines at all, so the callers add nothing for it.
std::vector<std::string> evaluate(const std::string& part) {
    Value result{};
    std::string expression = "(" + part + ")";
    eval_string_as_line(expression.c_str(), &result);
    if (is_null(&result)) return {};
    return value_lines(result);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ' ';
        out += lines[i];
    }
    return out;
}

// The expansion of a line for measuring: the lines it shows.
std::vector<std::string> shown_lines(const std::string& line, int window_width) {
    std::vector<std::string> out(1);
    for (const MagicPart& p : split_magic(line)) {
        switch (p.kind) {
        case MagicPart::Text: out.back() += p.text; break;
        case MagicPart::Expression: {
            std::vector<std::string> lines = evaluate(p.text);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i) out.emplace_back();
                out.back() += lines[i];
            }
            break;
        }
        case MagicPart::Item: {
            ParseRecord r;
            // The search cannot fail, because is_item_part has already found a word in this part.
            if (parse_item_line(p.text.substr(p.text.find_first_not_of(' ')), &r))
                out.back() += embedded_item_display(r, window_width);
            break;
        }
        }
    }
    return out;
}

}  // namespace

// A text that is just one opening brace counts as plain.
bool has_magic(std::string_view text) { return text.find('{') != std::string_view::npos && text != "{"; }

// Braces are counted only outside quotes, and quotes matter only inside a part. a{f("}")}b gives
// the text a, the expression f("}") and the text b. Nested braces stay in the part they are in.
std::vector<MagicPart> split_magic(std::string_view text) {
    std::vector<MagicPart> parts;
    if (!has_magic(text)) {
        parts.push_back(MagicPart{MagicPart::Text, std::string(text)});
        return parts;
    }
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('{', i);
        if (open == std::string_view::npos) {
            parts.push_back(MagicPart{MagicPart::Text, std::string(text.substr(i))});
            break;
        }
        if (open > i) parts.push_back(MagicPart{MagicPart::Text, std::string(text.substr(i, open - i))});
        int depth = 0;
        char quote = 0;
        size_t k = open;
        for (; k < text.size(); ++k) {
            char c = text[k];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                break;
            }
        }
        // The closing brace was not found: the error carries the text from the opening brace on,
        // and the parts already split off are still returned.
        if (k >= text.size()) {
            std::string rest(text.substr(open));
            raise_error(721, rest.c_str());
            break;
        }
        std::string inner(text.substr(open + 1, k - open - 1));
        parts.push_back(MagicPart{is_item_part(inner) ? MagicPart::Item : MagicPart::Expression, inner});
        i = k + 1;
    }
    return parts;
}

// Writes the parts at the window's cursor and returns whether the window is still the current one.
// What is written is also collected in shown, line by line, continuing its last entry if it has
// one. The whole text is split before the first write, so an unclosed brace is reported before any
// output.
bool write_magic_text(TextWindow& w, const char* text, size_t n, std::vector<std::string>* shown) {
    std::vector<std::string> ignored;
    if (!shown) shown = &ignored;
    if (shown->empty()) shown->emplace_back();
    auto write = [&](const std::string& t) {
        write_window_text(w, t.data(), t.size());
        shown->back() += t;
    };
    std::string_view s(text, n);
    if (!has_magic(s)) {
        write(std::string(s));
        return true;
    }
    // Noted before any expression runs; the pointer alone could not tell this window from a later
    // one at the same address.
    uint32_t serial = w.serial;
    for (const MagicPart& p : split_magic(s)) {
        if (!window_still_current(&w, serial)) return false;
        switch (p.kind) {
        case MagicPart::Text: write(p.text); break;
        case MagicPart::Expression: {
            std::vector<std::string> lines = evaluate(p.text);
            if (!window_still_current(&w, serial)) return false;
            for (size_t i = 0; i < lines.size(); ++i) {
                // New lines go between the lines of a result, so text after the braces continues
                // on its last line.
                if (i) {
                    window_new_line(w);
                    shown->emplace_back();
                }
                write(lines[i]);
            }
            break;
        }
        case MagicPart::Item: {
            // Items come from magic text only while the window is being opened.
            if (!(w.flags & TW_BUSY)) break;
            ParseRecord r;
            // These breaks leave only the switch: an item that does not parse or cannot be created
            // writes nothing, and the next part follows.
            if (!parse_item_line(p.text.substr(p.text.find_first_not_of(' ')), &r)) break;
            // A horizontal line starts at column 0 whatever text precedes it on the row.
            if (r.keyword == "hline") move_window_cursor(w, w.host.cursor_row, 0);
            if (!create_item(w, r, true)) break;
            if (!window_still_current(&w, serial)) return false;
            write(embedded_item_display(r, w.host.width));
            break;
        }
        }
    }
    return window_still_current(&w, serial);
}

std::string print_text(const Value* v, size_t limit) { return print_text(text_copy(v), limit); }

// Builds the text for printing; item parts add nothing. The limit is applied to the finished text,
// so expressions beyond it are evaluated all the same.
std::string print_text(std::string_view text, size_t limit) {
    std::string out;
    if (!has_magic(text)) {
        out.assign(text.substr(0, std::min(limit, text.size())));
        return out;
    }
    for (const MagicPart& p : split_magic(text)) {
        std::string piece;
        if (p.kind == MagicPart::Text) piece = p.text;
        else if (p.kind == MagicPart::Expression) piece = joined(evaluate(p.text));
        else continue;
        // Tested before appending: the piece that would overflow is dropped whole, and what came
        // before it is returned.
        if (out.size() + piece.size() > kPrintBufferSize) {
            raise_error(722);
            break;
        }
        out += piece;
    }
    if (out.size() > limit) out.resize(limit);
    return out;
}

// Like print_text, but with no size limit.
std::string expand_magic(std::string_view text) {
    if (!has_magic(text)) return std::string(text);
    std::string out;
    for (const MagicPart& p : split_magic(text)) {
        if (p.kind == MagicPart::Text) out += p.text;
        else if (p.kind == MagicPart::Expression) out += joined(evaluate(p.text));
    }
    return out;
}

// Counts the rows a line takes when wrapped. With width 5, "ab cdef" is full after "ab cd"; the e
// moves "cd" to a second row, which ends as "cdef", so the result is 2. A line that exactly fills
// the width stays one row, since wrapping waits for a further character.
int wrapped_rows(std::string_view line, int width) {
    if (width <= 0) return 1;
    std::string row;
    int rows = 1;
    for (char c : line) {
        if (static_cast<int>(row.size()) >= width) {
            // As writing wraps: at the last space after the row's first column, else where it is.
            size_t space = row.rfind(' ');
            // A space in the first column is not a break point, as breaking there would leave a
            // row with nothing but that space. With no usable space the new row starts with the
            // character at hand.
            std::string tail = space != std::string::npos && space >= 1 ? row.substr(space + 1) : std::string();
            row = tail;
            ++rows;
        }
        row += c;
    }
    return rows;
}

// Plain lines count one row each, unwrapped. Magic lines are expanded first, and a shown line
// ending in & joins the next into one paragraph for counting rows, while the width is taken from
// the single shown lines. With a wrap width of 4, "abc&" and "def" give width 3 and 2 rows for
// "abcdef".
TextMeasure measure_text(const std::vector<std::string>& lines, bool magic, int wrap_width, int window_width) {
    TextMeasure m;
    if (!magic) {
        m.rows = static_cast<int>(lines.size());
        for (const std::string& l : lines) m.width = std::max(m.width, static_cast<int>(l.size()));
        return m;
    }
    std::string paragraph;
    bool open = false;
    for (const std::string& line : lines) {
        for (std::string shown : shown_lines(line, window_width)) {
            bool continued = !shown.empty() && shown.back() == '&';
            if (continued) shown.pop_back();
            m.width = std::max(m.width, static_cast<int>(shown.size()));
            paragraph += shown;
            open = continued;
            if (continued) continue;
            m.rows += wrapped_rows(paragraph, wrap_width);
            paragraph.clear();
        }
    }
    // A last line ending in & leaves its paragraph uncounted in the loop.
    if (open) m.rows += wrapped_rows(paragraph, wrap_width);
    return m;
}

}  // namespace kelp
