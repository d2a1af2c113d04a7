/*
 * Searches the input field of the current window line by line from the cursor, and replaces
 * matches when a replacement is given. Both builtins go through search(), which reads the flags,
 * gets the next match from find_in_line(), moves the field cursor there and, unless told not to,
 * asks before it replaces. The window may be gone after a question or a wait, so search() compares
 * its serial before it uses the window again. Each line is fetched anew for every step, so earlier
 * replacements are seen.
 */
#include "ui/search_replace.h"

#include <algorithm>
#include <string>

#include "ui/input_field.h"
#include "ui/key_queue.h"
#include "ui/key_reading.h"
#include "ui/text_window.h"
#include "ui/waits.h"
#include "ui/window_settings.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr uint16_t kEscCode = 27;
// How long the not-found message shows (centiseconds).
constexpr uint32_t kNotFoundShown = 400;

struct SearchFlags {
    bool backwards = false, global = false, no_asking = false, any_case = false, words = false;
    int count = 0;   // 0: none given
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
// Only ASCII letters and digits count, so an underscore ends a word: with "w", "foo" is found in
// "foo_bar".
bool is_word_char(char c) { return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'z'); }

SearchFlags parse_flags(const std::string& text) {
    SearchFlags f;
    for (size_t k = 0; k < text.size(); ++k) {
        char c = lower(text[k]);
        if (c >= '0' && c <= '9') {
            // Digits are taken while n is below 100000, which keeps it from overflowing: "1234567"
            // stops at 123456, and the left-over 7 is ignored because a count is already set.
            int n = 0;
            while (k < text.size() && text[k] >= '0' && text[k] <= '9' && n < 100000) n = n * 10 + (text[k++] - '0');
            // Steps back to the last digit, since the loop's own step moves on from there.
            --k;
            // The first number above zero wins: "3w5" gives 3, and a 0 is passed over.
            if (n >= 1 && f.count == 0) f.count = n;
            continue;
        }
        switch (c) {
        case 'b': f.backwards = true; break;
        case 'g': f.global = true; break;
        case 'n': f.no_asking = true; break;
        case 'u': f.any_case = true; break;
        case 'w': f.words = true; break;
        default: break;
        }
    }
    if (f.count == 0) f.count = 1;
    return f;
}

// The caller must make sure that t fits into s at this position; find_in_line() does so through
// its last column.
bool same_ignoring_case(const std::string& s, size_t at, const std::string& t) {
    for (size_t k = 0; k < t.size(); ++k)
        if (lower(s[at + k]) != lower(t[k])) return false;
    return true;
}

// Whether the text at `at` is a match the flags accept: in its letter case (unless "u") and, with
// "w", not inside a word.
bool accepted(const std::string& s, size_t at, const std::string& t, const SearchFlags& f) {
    if (!same_ignoring_case(s, at, t)) return false;
    if (!f.any_case && s.compare(at, t.size(), t) != 0) return false;
    if (f.words) {
        if (at > 0 && is_word_char(s[at - 1])) return false;
        if (at + t.size() < s.size() && is_word_char(s[at + t.size()])) return false;
    }
    return true;
}

// The first accepted match at or after column `from` (forwards) or before it (backwards), or -1.
int find_in_line(const std::string& s, int from, const std::string& t, const SearchFlags& f) {
    // The last column where the text still fits: 6 for a line of 10 characters and a text of 4. A
    // longer text gives a negative number and no match.
    int last = static_cast<int>(s.size()) - static_cast<int>(t.size());
    if (last < 0) return -1;
    if (!f.backwards) {
        for (int p = std::max(from, 0); p <= last; ++p)
            if (accepted(s, static_cast<size_t>(p), t, f)) return p;
        return -1;
    }
    // Starts left of `from`, so passing the column of a match just found moves on to the one
    // before it.
    for (int p = std::min(from - 1, last); p >= 0; --p)
        if (accepted(s, static_cast<size_t>(p), t, f)) return p;
    return -1;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Line n of the field: the buffer for the line under the cursor.
std::string line_of(TextWindow& w, int n) {
    InputField* f = w.input.get();
    if (f && n == f->line) return trimmed(f->buffer);
    return field_line_text(w, n);
}

void show_message(TextWindow& w, const std::string& text) {
    Value v{};
    stoklong_plain(text.c_str(), &v);
    set_window_message(w, &v);
}

// A waiting Esc ends the search (and is taken).
bool escape_waiting() {
    poll_for_input();
    QueuedKey key;
    // Looks before taking, so that a key other than Esc stays in the queue for its proper reader.
    if (!key_available() || !peek_key(&key) || key.code != kEscCode) return false;
    take_key();
    return true;
}

enum class Answer : uint8_t { Yes, No, Escape };

// "Replace?" on the message line until y, n or Esc is read (the run ending reads as Esc).
Answer ask_replace(TextWindow& w, uint32_t serial) {
    std::string before = w.host.message;
    show_message(w, "Replace?");
    Answer a = Answer::Escape;
    for (;;) {
        uint16_t code = wait_for_key();
        // Returns without putting the old message back, because the window may no longer exist.
        if (!code || !window_still_current(&w, serial)) return Answer::Escape;
        std::string name = name_taken_key(last_taken_key());
        if (name == "y_key" || name == "Y_key") a = Answer::Yes;
        else if (name == "n_key" || name == "N_key") a = Answer::No;
        else if (name != "esc_key") continue;
        break;
    }
    show_message(w, before);
    return a;
}

void search(const std::string& text, const std::string* replacement, const std::string& flag_text) {
    TextWindow* w = current_window();
    if (!w || !w->input || text.empty()) return;
    uint32_t serial = w->serial;
    SearchFlags f = parse_flags(flag_text);
    // A global replace goes through the whole text, whatever the count.
    bool whole_text = replacement && f.global;
    std::string message = w->host.message;
    int line = field_line(*w), col = field_pos(*w);
    if (whole_text) line = col = 0;
    int lines = field_line_count(*w);
    int found = 0;
    bool ended = false;
    while (!ended && (whole_text || found < f.count)) {
        std::string s = line_of(*w, line);
        int at = find_in_line(s, col, text, f);
        if (at < 0) {
            // The search stops at the first or last line and does not wrap around.
            if (f.backwards ? line <= 0 : line + 1 >= lines) break;
            line += f.backwards ? -1 : 1;
            // Backwards, a start beyond the line's end lets find_in_line() begin at the last
            // column where the text fits.
            col = f.backwards ? static_cast<int>(line_of(*w, line).size()) + 1 : 0;
            show_message(*w, "Searching Line " + std::to_string(line + 1));
            ended = escape_waiting();
            continue;
        }
        set_field_cursor(*w, line, at);
        ++found;
        if (!replacement) {
            // In a plain search "g" stops at the first match, whatever the count.
            if (f.global) break;
            // Moves on by one character only, so overlapping matches count: "aa" is found in "aaa"
            // at 0 and at 1.
            col = f.backwards ? at : at + 1;
            continue;
        }
        Answer a = f.no_asking ? Answer::Yes : ask_replace(*w, serial);
        // While the question was shown the window may have closed or lost its field, so nothing
        // more is touched then.
        if (!window_still_current(w, serial) || !w->input) return;
        if (a == Answer::Escape) {
            ended = true;
        } else if (a == Answer::Yes) {
            // Forwards the search resumes after the inserted text, so replacing "a" by "aa" does
            // not go on forever. Backwards, a match of "ab" at 6 gives 5 as the new start, and the
            // next match can begin at 4 at the latest.
            replace_in_field(*w, line, at, static_cast<int>(text.size()), *replacement);
            // Backwards the search goes on with the matches that end before this one began, so
            // that it never meets its own replacement again.
            col = f.backwards ? at - static_cast<int>(text.size()) + 1 : at + static_cast<int>(replacement->size());
            // Counted again because the replacement may have changed the number of lines.
            lines = field_line_count(*w);
        } else {
            col = f.backwards ? at : at + 1;
        }
    }
    if (!window_still_current(w, serial)) return;
    // Esc never counts as missing. With "g" one match is enough; otherwise a count of 3 with 2
    // matches found still shows the message, with the cursor left on the second.
    bool missing = !ended && (f.global ? found == 0 : found < f.count);
    if (missing) {
        show_message(*w, "Cannot find \"" + text + "\"");
        wait_timed(kNotFoundShown);
        if (!window_still_current(w, serial)) return;
    }
    // Puts back the message from before the search, which the progress lines had overwritten.
    show_message(*w, message);
    w->flags |= TW_ITEMS_REDRAW;
    if (w->input) draw_field(*w, w->input->drawn);
    sync_live_fields(*w);
}

Value* win_srch(Value* const* args) {
    search(text_copy(args[0]), nullptr, text_copy(args[1]));
    return result_true();
}

Value* win_repl(Value* const* args) {
    // An empty replacement is still passed by address and deletes the matches; a null pointer is
    // what makes search() only search.
    std::string with = text_copy(args[1]);
    search(text_copy(args[0]), &with, text_copy(args[2]));
    return result_true();
}

}  // namespace

const BuiltinEntry kSearchBuiltins[] = {
    {"win", "repl", win_repl, 3},
    {"win", "srch", win_srch, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
