#include "interp/command_line.h"

#include <gtest/gtest.h>

namespace kelp {
namespace {

// A text with n spaces gives n + 1 words, empty ones included: "path " has one space and gives
// "path" and "".
TEST(CommandLine, WordsAreSeparatedBySingleSpaces) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"a b", {"a", "b"}},
        {"a  b", {"a", "", "b"}},
        {"path ", {"path", ""}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, split_words(c.text)) << c.text;
}

TEST(CommandLine, RebuildOptionBeforeAndAfterTheFile) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::pair<std::string, bool>> loads;
    } cases[] = {
        {{"prog.klp", "one", "two"}, {{"prog.klp", false}}},
        {{"-r", "prog.klp"}, {{"prog.klp", true}}},
        {{"/R", "prog.klp"}, {{"prog.klp", true}}},
        {{"prog.klp", "-r"}, {{"prog.klp", false}}},            // too late to rebuild
        {{"-r", "a.klp", "b.klp"}, {{"a.klp", true}, {"b.klp", true}}},
        {{"-x", "prog.klp"}, {}},                                // word 2 is an option: nothing loads
        {{}, {}},
        {{"", "prog.klp"}, {}},                                  // an empty word 2 names nothing
        {{"/home/me/prog.k", "a"}, {{"/home/me/prog.k", false}}},   // a path, not an option
        {{"/r", "/home/me/prog.klp"}, {{"/home/me/prog.klp", true}}},
        {{"my prog.k", "a"}, {{"my prog.k", false}}},            // the program's name is one word
        {{"-r", "my prog.klp"}, {{"my prog.klp", true}}},
    };
    for (const Case& c : cases) {
        CommandLinePlan plan = plan_command_line(c.words);
        std::vector<std::pair<std::string, bool>> got;
        for (const auto& l : plan.loads) got.emplace_back(l.name, l.rebuild);
        EXPECT_EQ(c.loads, got) << join_words(c.words);
    }
}

TEST(CommandLine, WordsAfterTheProgramAreSplitAsProgramsExpect) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> params;
    } cases[] = {
        {{"prog.k"}, {}},
        {{"my prog.k", "a", "b"}, {"a", "b"}},      // the space in the name shifts nothing
        {{"prog.k", "a b", "c"}, {"a", "b", "c"}},   // a word with a space is two parameters
        {{"prog.k", ""}, {""}},
        {{"-r", "prog.klp", "x"}, {"prog.klp", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.params, program_parameters(c.words)) << join_words(c.words);
}

}  // namespace
}  // namespace kelp
