// The findings of the source checker: one table of their codes, how grave each is and the text
// that tells it. kelp --check prints the code after each message; the language server sends it as
// the diagnostic's code. Where the interpreter itself has an error for the same fault (a call of a
// method that does not exist, too many arguments, an unknown parent class, "]" without "["), the
// code is that error's; the checker's own findings have codes below 100, which no error of the
// interpreter uses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kelp {

enum class CheckKind : uint8_t {
    QuoteNotClosed,
    NotClosed,           // "(" or "[" without its partner in the line
    ClosesNothing,       // ")" without "("
    BracketClosesNothing,   // "]" without "[" (error 602 when the line runs)
    ClosesOther,         // ")" closing a "[", or "]" closing a "("
    StatementInColumn1,
    TabsMixed,
    KeywordParameter,
    TakesBuiltinPlace,
    KeywordMethod,
    DefinedTwice,
    DeclaredTwice,
    UnknownParent,       // error 708 when a call looks through the parents
    UnknownMethod,       // error 745 when the call runs
    TooManyArguments,    // error 743
};

enum class CheckSeverity : uint8_t { Error = 1, Warning = 2 };

struct CheckCode {
    CheckKind kind;
    int code;
    CheckSeverity severity;   // Error: the line does not do what it says; Warning: it may not
    const char* message;      // "$1", "$2", ... stand for the texts the finding names
};

// The entry of a kind.
const CheckCode& check_code(CheckKind kind);
// The message of a kind with its texts put in place of $1, $2, ...
std::string check_message(CheckKind kind, std::initializer_list<std::string_view> texts = {});

}  // namespace kelp
