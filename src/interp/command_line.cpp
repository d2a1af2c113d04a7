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

CommandLinePlan plan_command_line(const std::string& command_line) {
    CommandLinePlan plan;
    if (command_line.empty()) return plan;
    std::vector<std::string> words = split_words(command_line);
    bool rebuild = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (is_option(w)) {
            if (w.size() > 1 && (w[1] == 'r' || w[1] == 'R')) rebuild = true;
            continue;
        }
        if ((i == 0 || rebuild) && !w.empty()) plan.loads.push_back({w, rebuild});
    }
    return plan;
}

}  // namespace kelp
