/*
 * Turns a definition text into a list of items and runs them in rounds to write a listing, divided
 * into pages when a page length is given. rep_add() reads the arguments, parse_list() builds the
 * items and a Report runs them. Inside Report, place() fills a line buffer, end_line() writes it
 * out and counts it, and start_page() and end_page() run the header and footer items through the
 * same run_item(). These methods call each other, and the bits in flags_ keep that from going
 * round without end.
 */
#include "ui/report.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "interp/operators.h"
#include "interp/text_eval.h"
#include "object/text.h"
#include "object/value_access.h"
#include "store/dos_name.h"
#include "store/os_file.h"
#include "store/program_files.h"
#include "ui/key_queue.h"
#include "ui/key_reading.h"
#include "ui/print_status.h"
#include "ui/text_window.h"
#include "ui/waits.h"
#include "ui/window_definition.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr char kListing[] = "kreport.lst";
constexpr size_t kPieceWidth = 80;
constexpr int kLargest = 10000;   // lines, columns and sizes a report is held to

// The state bits of Report::flags_. RF_LINE_HELD means the buffer counts as a line to be written,
// even if it is blank.
enum ReportFlag : unsigned {
    RF_PAGE_STARTED = 1,
    RF_IN_HEADER = 2,
    RF_IN_FOOTER = 4,
    RF_LINE_HELD = 8,
};

struct ReportItem {
    char kind = 0;             // 'h', 'f', 'n', 'i', 't'
    std::string expression, action, before, after;
    int newrow = 0, row = 0, col = 0, wid = 0, len = 0;
    std::vector<ReportItem> nested;
};

// ---- parsing --------------------------------------------------------------------------------

char kind_of(const std::string& keyword) {
    // The first letters all differ, so one character names the kind; an unknown keyword gives 0.
    static const char* const kKinds[] = {"header", "footer", "next", "item", "text"};
    for (const char* k : kKinds)
        if (keyword == k) return k[0];
    return 0;
}

// Gives -1 for an empty or blank line, which callers skip or keep without reading a level from it.
// Only spaces count, so a tab is already text.
int indentation(const std::string& line) {
    size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

// Keeps later sums such as margin plus column, or line plus page length, far from integer
// overflow.
int held(int n) { return std::clamp(n, -kLargest, kLargest); }

ReportItem item_of(char kind, const ParseRecord& r) {
    ReportItem it;
    it.kind = kind;
    it.expression = r.value;
    it.action = r.text("action");
    it.before = r.text("before");
    it.after = r.text("after");
    it.newrow = held(r.number("newrow"));
    it.row = held(r.number("row"));
    it.col = held(r.number("col"));
    it.wid = held(r.number("wid"));
    it.len = held(r.number("len"));
    return it;
}

// Parses the lines from i at indentation `base` (deeper lines belong to the line above them)
// into *out; the first line not taken.
size_t parse_list(const std::vector<std::string>& lines, size_t i, int base, std::vector<ReportItem>* out) {
    while (i < lines.size()) {
        int indent = indentation(lines[i]);
        if (indent < 0) {
            ++i;
            continue;
        }
        // A shallower line belongs to a caller's list, so its index is returned and the line is
        // parsed there.
        if (indent < base) break;
        ParseRecord r;
        bool has_elements = parse_item_line(std::string_view(lines[i]).substr(static_cast<size_t>(indent)), &r);
        ++i;
        if (!has_elements) continue;
        char kind = kind_of(r.keyword);
        ReportItem it;
        // Lines indented more deeply: an item's nested list, or more elements of an unknown line.
        size_t next = i;
        while (next < lines.size() && indentation(lines[next]) < 0) ++next;
        if (next < lines.size() && indentation(lines[next]) > indent) {
            if (kind) {
                // The first deeper line sets the level of the nested list. With an item at 2 and
                // nested lines at 6, a line at 4 ends the nested list and joins the outer one.
                i = parse_list(lines, next, indentation(lines[next]), &it.nested);
            } else {
                // The deeper lines are consumed here, so that they are not taken for items of
                // their own.
                for (i = next; i < lines.size(); ++i) {
                    int d = indentation(lines[i]);
                    if (d < 0) continue;
                    if (d <= indent) break;
                    parse_elements(std::string_view(lines[i]).substr(static_cast<size_t>(d)), &r.elements);
                }
            }
        }
        if (!kind) {
            // Parsing goes on after the error; rep_add() looks for a pending error before it opens
            // the listing.
            raise_error(920, r.keyword.c_str());
            continue;
        }
        // item_of() returns a fresh item with an empty nested list, so the parsed one is set aside
        // and put back.
        std::vector<ReportItem> nested = std::move(it.nested);
        it = item_of(kind, r);
        it.nested = std::move(nested);
        out->push_back(std::move(it));
    }
    return i;
}

// The definition's lines: from the line the Value names (the first line of the block under the
// call, or of a text) to the first line indented less than that one; a string is one line.
std::vector<std::string> definition_lines(const Value* def) {
    std::vector<std::string> lines;
    Value v{};
    if (def) deref_value(def, &v);
    Image* start = (v.type() == T_TEXT && v.datum() != 0) ? text_object_of(&v) : nullptr;
    if (!start) {
        std::string s = text_copy(&v);
        if (!s.empty()) lines.push_back(s);
        return lines;
    }
    int first = -1;
    // Returns false to end the walk. Blank lines are kept and neither set the first indentation
    // nor end the block.
    auto visit = [&](Image* line) {
        std::string t = text_line_of(line);
        int d = indentation(t);
        if (d >= 0) {
            if (first < 0) first = d;
            else if (d < first) return false;
        }
        lines.push_back(std::move(t));
        return true;
    };
    walk_text_lines(start, visit);
    return lines;
}

bool is_text_value(const Value* a) {
    if (!a) return false;
    Value v{};
    deref_value(a, &v);
    return v.type() == T_TEXT && v.datum() != 0;
}

// ---- generating -----------------------------------------------------------------------------

class Report {
public:
    Report(std::string title, int top, int margin, int page_length, int width)
        : title_(std::move(title)), top_(top), margin_(margin), page_length_(page_length), width_(width) {
        // The buffer is one longer than margin and width together. With margin 5 and width 80 it
        // has 86 characters, of which place() fills at most indexes 5 to 84.
        body_.assign(static_cast<size_t>(margin_ + width_ + 1), ' ');
        header_ = body_;
    }
    ~Report() {
        if (out_) file_close(out_);
    }

    std::vector<ReportItem> items;

    bool open_listing() {
        file_delete(kListing);
        out_ = file_open(resolve_file_name(kListing), "w");
        // A failed open is tried once more after all files are closed, in case an open one stood
        // in the way.
        if (!out_) {
            close_all_files();
            out_ = file_open(resolve_file_name(kListing), "w");
        }
        if (out_) file_resize(out_, 0);
        return out_ != nullptr;
    }

    void run() {
        status_ = std::make_unique<PrintStatus>(title_, "Generating document");
        show_status();
        // A definition without a next item never ends by itself: round() then returns false only
        // when stopped, and otherwise go_on() must end the loop.
        for (;;) {
            if (!round() || stopped()) break;
            if (!go_on()) break;
        }
        // A last page that is not full still gets its footer and form feed here; without a page
        // length only a held line is written.
        end_page();
        status_.reset();
    }

private:
    static bool stopped() { return kelp::run().stop || kelp::run().exit_requested() || run_ending(); }

    // One round of the next, item and text items; false when a next item ended it.
    bool round() {
        for (const ReportItem& it : items) {
            if (it.kind != 'n' && it.kind != 'i' && it.kind != 't') continue;
            // False comes only from a next item whose value is null; a next item skipped by its
            // Before expression does not end the report.
            if (!run_item(it)) return false;
            if (stopped()) return false;
        }
        return true;
    }

    // Between rounds: a key that is waiting asks whether to go on. Only keys the host events of
    // the rounds' lines brought are looked at: a poll would be a wait, and a scripted backend
    // answers a wait at the end of its script with a request to close.
    bool go_on() {
        if (!key_available()) return true;
        std::string name;
        if (read_key_as_name(&name) == KeyRead::None) return false;
        return ask_continue();
    }

    bool ask_continue() {
        OpenRequest q;
        q.type_name = "message";
        q.title = title_;
        q.rows = 3;
        q.width = 32;
        TextWindow* w = open_text_window(q);
        if (!w) return false;
        uint32_t serial = w->serial;
        static const char kQuestion[] = "Continue generating report?";
        move_window_cursor(*w, 1, 2);
        write_window_text(*w, kQuestion, sizeof kQuestion - 1);
        draw_written(*w);
        std::string name;
        // Just y or Y goes on; another key, or no key at all, ends the report.
        bool yes = read_key_as_name(&name) == KeyRead::Name && (name == "y_key" || name == "Y_key");
        if (window_still_open(w, serial)) close_window(*w);
        if (TextWindow* now = current_window()) sync_live_fields(*now);
        return yes;
    }

    Value evaluate(const std::string& expression) {
        Value v{};
        eval_string_as_line(expression.c_str(), &v);
        return v;
    }

    bool run_item(const ReportItem& it) {
        if (!it.before.empty()) {
            Value b = evaluate(it.before);
            // An error in the Before expression is cleared, so that it does not stop the report;
            // the value alone decides whether the item runs.
            if (run_flag(RF_ERROR_PENDING) && !kelp::run().exit_requested()) clear_error_pending();
            if (is_null(&b)) return true;
        }
        if (it.kind == 'n') {
            Value v = evaluate(it.expression);
            return !is_null(&v);
        }
        // The order matters: the header items of a new page move the current line, so the page is
        // begun before lines are ended and the row is sought.
        start_page();
        end_lines(it.newrow);
        go_to_row(it.row);
        Value v = evaluate(it.expression);
        if (it.kind != 't') {
            place(it.col, it.wid, text_copy(&v));
            return true;
        }
        std::vector<std::string> lines;
        if (v.type() == T_TEXT && v.datum() != 0) lines = text_lines(v, 0, SIZE_MAX);
        else lines.push_back(text_copy(&v));
        for (size_t l = 0; l < lines.size(); ++l) {
            const std::string& line = lines[l];
            // A line of 200 characters gives pieces at 0, 80 and 160, the last of 40 characters.
            // The test for 0 gives an empty line its one pass.
            for (size_t at = 0; at == 0 || at < line.size(); at += kPieceWidth) {
                if (l > 0 || at > 0) {
                    end_line();
                    // Ending the line may have filled the page, so the next piece may have to
                    // begin a new one.
                    start_page();
                }
                place(it.col, it.wid, line.substr(std::min(at, line.size()), kPieceWidth));
                if (line.empty()) break;
            }
        }
        // A text closes its last line, so that a following item starts on a new one; an item
        // leaves its line open for others.
        end_line();
        return true;
    }

    std::string& buffer() { return (flags_ & RF_IN_HEADER) ? header_ : body_; }

    void place(int col, int wid, const std::string& text) {
        int n = static_cast<int>(std::min(text.size(), static_cast<size_t>(kLargest)));
        if (wid != 0 && wid < n) n = wid;
        // Cuts at the right edge: with width 80, column 70, Wid 15 and a text of 20 characters, 10
        // are placed. An empty value places nothing and does not hold the line.
        n = std::min(n, width_ - col);
        if (n < 1 || col < 0) return;
        // Replaces n characters by n others, so the buffer's length never changes; end_line()
        // relies on that when it blanks the buffer.
        buffer().replace(static_cast<size_t>(margin_ + col), static_cast<size_t>(n), text, 0, static_cast<size_t>(n));
        flags_ |= RF_LINE_HELD;
    }

    void end_line() {
        // With nothing held this does nothing, so start_page() and end_page() can call it freely.
        if (!(flags_ & RF_LINE_HELD)) return;
        std::string& b = buffer();
        size_t end = b.find_last_not_of(' ');
        std::string line = end == std::string::npos ? std::string() : b.substr(0, end + 1);
        // A NUL placed by an item would end the written line early: it is written as a blank.
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (out_) file_write_line(out_, line.c_str());
        // Cleared before end_page() is reached below, since that calls end_line() again and would
        // write the line twice.
        flags_ &= ~RF_LINE_HELD;
        b.assign(b.size(), ' ');
        ++line_;
        show_status();
        if (page_length_ && line_ >= top_ + page_length_) end_page();
    }

    // Each pass writes a line even if nothing is held: a count of 2 writes the current line, then
    // a blank one.
    void end_lines(int n) {
        for (int k = 0; k < n; ++k) {
            flags_ |= RF_LINE_HELD;
            end_line();
        }
    }

    void start_page() {
        if (flags_ & RF_PAGE_STARTED) return;
        ++page_;
        // Set before the header items run: run_item() calls start_page() again and must find the
        // page already begun.
        flags_ |= RF_PAGE_STARTED | RF_IN_HEADER;
        go_to_row(top_);
        for (const ReportItem& it : items)
            if (it.kind == 'h') run_item(it);
        // Must come before RF_IN_HEADER is cleared, because buffer() chooses the header's line by
        // that bit.
        end_line();
        flags_ &= ~RF_IN_HEADER;
        show_status();
    }

    void end_page() {
        // A line that filled the page ended it already: no second page is begun for the footer.
        unsigned ended = pages_ended_;
        end_line();
        if (!page_length_ || (flags_ & RF_IN_FOOTER) || pages_ended_ != ended) return;
        flags_ |= RF_IN_FOOTER;
        for (const ReportItem& it : items)
            if (it.kind == 'f') run_item(it);
        end_line();
        if (out_) file_write_line(out_, "\x0C");
        flags_ &= ~(RF_PAGE_STARTED | RF_IN_FOOTER);
        line_ = 1;
        ++pages_ended_;
    }

    // Without pages rows are not used (a row above the current line could never be reached).
    void go_to_row(int r) {
        if (r <= 0 || !page_length_) return;
        while (!(flags_ & RF_IN_FOOTER) && line_ > r) {
            flags_ |= RF_LINE_HELD;
            end_line();
        }
        // Checked again at every line, so that a row a page end passed stops the walk.
        while (line_ < r && line_ + page_length_ > r) {
            {
                start_page();
                flags_ |= RF_LINE_HELD;
                end_line();
            }
        }
    }

    void show_status() {
        if (!status_) return;
        status_->page(page_);
        status_->line(line_);
    }

    std::string title_;
    int top_, margin_, page_length_, width_;
    int line_ = 1, page_ = 0;
    unsigned flags_ = 0;
    unsigned pages_ended_ = 0;
    std::string body_, header_;
    OpenFile* out_ = nullptr;
    std::unique_ptr<PrintStatus> status_;
};

bool g_generating = false;

Value* rep_add(Value* const* args) {
    if (g_generating) return result_true();
    const Value* definition = args[6] && !is_null(args[6]) ? args[6] : nullptr;
    const Value* given[7] = {args[0], args[1], args[2], args[3], args[4], args[5], args[6]};
    if (!definition) {
        // Without a seventh argument, the first text among these is the definition. Its slot in
        // given is emptied, so that a text passed first is not read as the title too.
        for (int k : {0, 1, 3, 5}) {
            if (!is_text_value(args[k])) continue;
            definition = args[k];
            given[k] = nullptr;
            break;
        }
    }
    auto number = [&](int k) { return given[k] ? std::clamp(int_of(given[k]), 0, kLargest) : 0; };
    int width = number(4);
    // A missing width reads as 0 and so becomes 80 as well.
    if (width < 10) width = 80;
    std::string title = given[0] ? text_copy(given[0]) : std::string();
    Report report(title, number(1), number(2), number(3), width);

    g_generating = true;
    parse_list(definition_lines(definition), 0, 0, &report.items);
    if (!run_flag(RF_ERROR_PENDING)) {
        if (!report.open_listing()) raise_error(921);
        else report.run();
    }
    g_generating = false;
    return result_true();
}

}  // namespace

const BuiltinEntry kReportBuiltins[] = {
    {"rep", "add", rep_add, 7},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
