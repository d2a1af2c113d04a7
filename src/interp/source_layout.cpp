/*
 * Cuts source text into entries, each a header with the lines up to the next header, and takes
 * names out of headers. SourceEntries pulls raw lines from its callback, normalizes each with
 * source_line before judging it, and carries the header that ends one entry over to the next call.
 * Separate helpers split a header's first word into folded names and divide a method's lines into
 * blocks of limited size.
 */
#include "interp/source_layout.h"

#include "object/text.h"

namespace kelp {

namespace {

// One part of a header word: enclosing double quotes removed, cut, folded.
std::string name_part(std::string_view part) {
    if (!part.empty() && part.front() == '"') part.remove_prefix(1);
    if (!part.empty() && part.back() == '"') part.remove_suffix(1);
    return fold_name(part);
}

}  // namespace

// Changes only A to Z; bytes above 127 stay as they are.
std::string fold_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string source_line(const std::string& raw) {
    std::string line = line_text(raw.c_str());
    if (line.size() > kSourceLineMax) line.resize(kSourceLineMax);
    return line;
}

std::string_view header_first_word(std::string_view header) {
    size_t start = header.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    // Inside double quotes a space or "(" does not end the word: `"my class":go(a)` gives `"my
    // class":go`.
    bool quoted = false;
    size_t end = start;
    for (; end < header.size(); ++end) {
        char c = header[end];
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == ' ' || c == '(')) break;
    }
    return header.substr(start, end - start);
}

EntryNames parse_entry_header(std::string_view header) {
    std::string_view word = header_first_word(header);
    bool quoted = false;
    // The first colon outside quotes divides class from method; a word without one names a method
    // of the root class.
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '"') quoted = !quoted;
        else if (!quoted && word[i] == ':') {
            colon = i;
            break;
        }
    }
    EntryNames names;
    if (colon == std::string_view::npos) {
        names.cls = "kelp";
        names.method = name_part(word);
    } else {
        names.cls = name_part(word.substr(0, colon));
        names.method = name_part(word.substr(colon + 1));
    }
    return names;
}

std::vector<size_t> method_block_starts(const std::vector<std::string>& lines) {
    std::vector<size_t> starts;
    size_t used = kMethodBlockHeader;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The first line opens a block whatever its size, so a line over the limit still gets a
        // block, to itself.
        if (starts.empty() || used + lines[i].size() > kMethodBlockLimit) {
            starts.push_back(i);
            used = kMethodBlockHeader;
        }
        used += lines[i].size() + 2;
    }
    return starts;
}

bool SourceEntries::next(std::vector<std::string>* entry, std::vector<int>* numbers) {
    entry->clear();
    if (numbers) numbers->clear();
    if (have_pending_) {
        entry->push_back(std::move(pending_));
        if (numbers) numbers->push_back(pending_number_);
        have_pending_ = false;
    }
    std::string raw;
    while (!ended_) {
        if (!next_line_(&raw)) {
            ended_ = true;
            break;
        }
        ++lines_read_;
        std::string line = source_line(raw);
        if (is_comment_line(line)) continue;
        if (starts_entry(line) && !entry->empty()) {
            pending_ = std::move(line);
            pending_number_ = lines_read_;
            have_pending_ = true;
            break;
        }
        entry->push_back(std::move(line));
        if (numbers) numbers->push_back(lines_read_);
    }
    // Drops empty lines at the end only, with their numbers, so that both lists stay in step.
    while (!entry->empty() && entry->back().empty()) {
        entry->pop_back();
        if (numbers) numbers->pop_back();
    }
    if (!entry->empty()) return true;
    // Empty lines alone (before the first header) make no entry; look further.
    return have_pending_ && next(entry, numbers);
}

}  // namespace kelp
