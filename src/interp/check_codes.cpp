/*
 * Turns a kind of checker finding into its code, severity and finished message. The enum value
 * serves directly as the index into one constant table, and a compile-time check keeps table and
 * enum in step. Building a message goes through the same lookup, then fills the numbered places
 * from the caller's texts.
 */
#include "interp/check_codes.h"

#include <iterator>

namespace kelp {

namespace {

// In the order of CheckKind.
constexpr CheckCode kCheckCodes[] = {
    {CheckKind::QuoteNotClosed, 1, CheckSeverity::Error, "the quote $1 is not closed in this line"},
    {CheckKind::NotClosed, 2, CheckSeverity::Error, "'$1' is not closed in this line"},
    {CheckKind::ClosesNothing, 3, CheckSeverity::Error, "'$1' closes nothing"},
    {CheckKind::BracketClosesNothing, 602, CheckSeverity::Error, "'$1' closes nothing"},
    {CheckKind::ClosesOther, 4, CheckSeverity::Error, "'$1' closes the '$2' of column $3"},
    {CheckKind::StatementInColumn1, 5, CheckSeverity::Error,
     "this line begins in column 1, so it starts a new method, but it reads as a statement: indent it"},
    {CheckKind::TabsMixed, 6, CheckSeverity::Warning,
     "tabs and spaces mixed: with tabs of 8 columns, as Kelp reads them, this line is $1 line $2; with tabs of $3 "
     "it would be $4"},
    {CheckKind::KeywordParameter, 7, CheckSeverity::Error, "the parameter $1 is a keyword"},
    {CheckKind::TakesBuiltinPlace, 8, CheckSeverity::Warning, "the method $1 takes the place of the built-in $2"},
    {CheckKind::KeywordMethod, 9, CheckSeverity::Warning, "the method $1 has the name of a keyword"},
    {CheckKind::DefinedTwice, 10, CheckSeverity::Warning,
     "the method $1 is defined again (first at line $2); the later one is the one kept"},
    {CheckKind::DeclaredTwice, 11, CheckSeverity::Warning,
     "the class $1 is declared again (first at line $2); the later one is the one kept"},
    {CheckKind::UnknownParent, 708, CheckSeverity::Error,
     "parent:$1 names no class declared in this file, in the source files beside it or built in"},
    {CheckKind::UnknownMethod, 745, CheckSeverity::Error,
     "$1 is not a built-in of $2 nor a method of this file or the source files beside it"},
    {CheckKind::TooManyArguments, 743, CheckSeverity::Error,
     "$1 is called with $2 arguments; a call passes at most 10"},
};
// Compares each row's kind with its position, so a swapped or repeated row stops the build instead
// of giving a finding another kind's code and text.
constexpr bool in_kind_order() {
    for (size_t i = 0; i < std::size(kCheckCodes); ++i)
        if (static_cast<size_t>(kCheckCodes[i].kind) != i) return false;
    // The loop cannot notice rows missing at the end; this count does. It relies on
    // TooManyArguments being the last kind, so a kind added after it must take its place here.
    return std::size(kCheckCodes) == static_cast<size_t>(CheckKind::TooManyArguments) + 1;
}
static_assert(in_kind_order(), "kCheckCodes holds one entry per CheckKind, in its order");

}  // namespace

// There is no range check, so kind must be one of the named enumerators.
const CheckCode& check_code(CheckKind kind) { return kCheckCodes[static_cast<size_t>(kind)]; }

std::string check_message(CheckKind kind, std::initializer_list<std::string_view> texts) {
    std::string out;
    for (const char* p = check_code(kind).message; *p; ++p) {
        // A "$" that ends the text is copied as it stands, because p[1] is then the terminating
        // zero and fails the digit test.
        if (*p == '$' && p[1] >= '1' && p[1] <= '9') {
            size_t k = static_cast<size_t>(p[1] - '1');
            // A place with no text given adds nothing. For ClosesOther, the texts ")", "[" and "7"
            // give "')' closes the '[' of column 7".
            if (k < texts.size()) out += *(texts.begin() + k);
            // Moves onto the digit; the loop's own step then passes it.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace kelp
