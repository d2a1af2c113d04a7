// Random source lines through the tokenizer, the preparation and the evaluator: lines made of the
// language's own words, operators, numbers, strings, brace groups and calls in random order, and
// lines of random bytes, each run as a method line in a frame with variables of every kind. None
// may crash or hang, and every frame the calls pushed goes again (the suite also runs under the
// sanitizers).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/interp.h"
#include "support/line_exercise.h"
#include "support/temp_dir.h"

namespace kelp::testing {
namespace {

// What the lines are made of. Built-ins that reach files or the host are left out: the lines
// run in the test's own directory, but a random line should not depend on what lies there.
const char* const kWords[] = {
    // the frame's variables and parameters, and names it does not hold
    "a", "b", "s", "t", "arr", "obj", "p", "q", "x", "obj->x", "obj->name", "arr[1]", "t->y",
    // numbers and strings
    "0", "1", "-1", "2.5", "-0.0", "1e308", "-1e-320", "99999999999", "2147483647", "-2147483648", "0x1F", "1e",
    "\"\"", "\"text\"", "'single'", "\"unterminated", "\"a\"\"b\"", "\"(1\"",
    // operators and punctuation
    "+", "-", "*", "/", "%", "=", "==", "!=", "<", ">", "<=", ">=", "&", "?", "~", "!", "++", "--", "->", "[",
    "]", "(", ")", ",", ".", ";", ":", "&&", "??", "and", "or", "#", "+=", "|", "{", "}", "\\", "@", "^", "$",
    // keywords
    "If", "Else", "While", "For", "Thru", "Step", "To", "Switch", "Case", "Return", "Break", "Continue", "Here",
    "New", "Null", "True", "False", "Ok",
    // built-ins and methods
    "Str:Len", "Str:At", "Str:Aft", "Str:Pad", "Str:Put", "Str:AtPut", "Str:Ind", "To:Num", "To:Str", "To:Int",
    "To:Char", "To:Ascii", "To:Caps", "To:Date", "To:Time", "Num:Pow", "Num:Sqrt", "Num:Log", "Num:Exp", "Num:Str",
    "Num:Int", "Num:Btw", "Arr:Len", "Arr:Ins", "Arr:Del", "Arr:Sort", "Text:Add", "Text:Next", "Text:Prev",
    "Text:Top", "Text:Bot", "Text:At", "Text:Chg", "Text:Len", "Text:Pos", "Word:At", "Word:Len", "Word:AtPut",
    "Word:AtIns", "Word:AtDel", "Word:In", "Class:At", "Class:AtPut", "Class:In", "Date:Add", "Date:Str",
    "Time:Str", "Kelp:Do", "Kelp:Dup", "Kelp:Del", "Kelp:Move", "Kelp:StackVars", "Kelp:StackTop",
    "Kelp:StackLevel", "Kelp:Global", "Kelp:Exit", "Event:Add", "Event:Do", "Fz:Go", "Point:Show", "Poly:Show",
    "Fz:Missing", "point:y", "kelp:z",
};

std::string random_line(std::mt19937& rng) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::string line;
    if (pick(8) == 0) {   // random bytes, a line end excepted
        for (size_t k = pick(120); k > 0; --k) {
            char c = static_cast<char>(1 + pick(255));
            line += (c == '\r' || c == '\n') ? ' ' : c;
        }
        return line;
    }
    for (size_t k = 1 + pick(14); k > 0; --k) {
        line += kWords[pick(std::size(kWords))];
        // Mostly a space between words; sometimes none, so that words run together.
        if (pick(4) != 0) line += ' ';
    }
    if (pick(10) == 0) line = std::string(pick(6), ' ') + line;
    return line;
}

class LineFuzz : public InterpTest {
protected:
    TempDir dir;
};

TEST_F(LineFuzz, RandomSourceLinesNeverCrashOrHang) {
    std::mt19937 rng(1991);
    const uint16_t level = run().stack_level;
    for (int round = 0; round < 3000; ++round) {
        std::string line = random_line(rng);
        SCOPED_TRACE(line);
        enter_line_method(line_method(line));
        run_line_method(200);
        clear_memory_methods();
        // Every frame the calls pushed is gone again.
        ASSERT_EQ(run().stack_level, level);
    }
}

}  // namespace
}  // namespace kelp::testing
