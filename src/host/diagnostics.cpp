/*
 * Prints reports to one stream and folds runs of equal ones. report() compares each text with the
 * last and counts repeats; a different text, or end_reports(), first prints how many were held
 * back. The run must therefore finish with end_reports(), or the last count is lost.
 */
#include "host/diagnostics.h"

#include "host/console.h"

namespace kelp::host {

namespace {

std::FILE* g_stream = nullptr;   // none: standard error
std::string g_last;
unsigned long g_repeats = 0;     // how often the last report came again after it was shown

std::FILE* stream() { return g_stream ? g_stream : stderr; }

void show_repeats() {
    if (g_repeats <= static_cast<unsigned long>(kRepeatsShown - 1)) return;
    // Ten equal reports make g_repeats 9; two of those repeats were shown, so 7 are hidden.
    unsigned long hidden = g_repeats - (kRepeatsShown - 1);
    std::fprintf(stream(), "... %s more %s\n", counted(hidden).c_str(), hidden == 1 ? "time" : "times");
}

}  // namespace

void report(const std::string& text) {
    console_flush();
    std::FILE* out = stream();
    if (!g_last.empty() && text == g_last) {
        ++g_repeats;
        if (g_repeats >= static_cast<unsigned long>(kRepeatsShown)) return;
    } else {
        show_repeats();
        g_last = text;
        g_repeats = 0;
    }
    std::fputs(text.c_str(), out);
    if (text.empty() || text.back() != '\n') std::fputc('\n', out);
    std::fflush(out);
}

void end_reports() {
    console_flush();
    show_repeats();
    std::fflush(stream());
    g_last.clear();
    g_repeats = 0;
}

std::string counted(unsigned long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // In "17362" three digits remain at i = 2, giving "17,362".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

void set_report_stream(std::FILE* out) {
    g_stream = out;
    g_last.clear();
    g_repeats = 0;
}

}  // namespace kelp::host
