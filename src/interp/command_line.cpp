/*
 * Splits and joins words at single spaces and decides which words of a command line are loaded.
 * The plan takes each word as given, while program parameters are joined and split again, so there
 * a word holding spaces becomes several.
 */
#include "interp/command_line.h"

namespace kelp {

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word is added even when empty, so an empty text gives one empty word.
    words.push_back(word);
    return words;
}

// An option starts with "-" or "/"; a word that starts with "/" and holds another "/" is a
// path given the Linux way (/home/me/prog.k), not an option.
bool is_option(const std::string& w) {
    if (w.empty()) return false;
    if (w[0] == '-') return true;
    return w[0] == '/' && w.find('/', 1) == std::string::npos;
}

std::string join_words(const std::vector<std::string>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) {
        if (i > from) out += ' ';
        out += words[i];
    }
    return out;
}

std::vector<std::string> program_parameters(const std::vector<std::string>& words) {
    if (words.size() < 2) return {};
    return split_words(join_words(words, 1));
}

CommandLinePlan plan_command_line(const std::vector<std::string>& words) {
    CommandLinePlan plan;
    bool rebuild = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (is_option(w)) {
            if (w.size() > 1 && (w[1] == 'r' || w[1] == 'R')) rebuild = true;
            continue;
        }
        // "prog -r other" loads prog without rebuild and other with it; "-x prog" loads nothing,
        // since prog is not the first word.
        if ((i == 0 || rebuild) && !w.empty()) plan.loads.push_back({w, rebuild});
    }
    return plan;
}

}  // namespace kelp
