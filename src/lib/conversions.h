// Numbers to text and back: number pictures (To:Str, Num:Str), To:Num, To:Char, To:Ascii; and
// the small output built-ins Kelp:Say, Kelp:Show, Kelp:Print and Kelp:Sound.
#pragma once

#include <string>

#include "object/builtins.h"

namespace kelp {

// Longest picture taken, and the widest field a result is aligned in (the 256-byte work buffer).
constexpr int kMaxPicture = 79;
constexpr int kMaxPictureWidth = 255;
// Characters To:Num keeps at most (its work buffer holds 79 and the end mark).
constexpr int kMaxNumberDigits = 79;

// Formats value_text (a value's display text, configured separators) with a picture in base
// 1..36. Placeholders "0" and "#" take digits; "#" positions before the first significant digit
// are dropped with the separators between them; "-", "+", "(" and ")" follow the sign. Width > 0
// right-aligns the result in that many characters (keeping the last ones when it is longer).
// An empty picture gives the text itself, aligned. The picture is written with "." and ","; the
// result carries the configured decimal point and thousands separator.
std::string number_picture_text(const char* value_text, const char* picture, int base, int width);

// Reads the number in text: digits (and letters below the base), signs and the decimal point;
// the thousands separator and everything else are skipped. With swapped, the configured decimal
// point and thousands separator exchange roles. False when nothing was kept.
bool read_number_text(const char* text, int base, bool swapped, double* out);

Value* to_str(Value* const* args);   // also Num:Str
Value* to_num(Value* const* args);
Value* to_char(Value* const* args);
Value* to_ascii(Value* const* args);
Value* kelp_say(Value* const* args);
Value* kelp_show(Value* const* args);
Value* kelp_print(Value* const* args);
Value* kelp_sound(Value* const* args);

// The text Kelp:Show writes for a label and a value ("label:" and the value's text, then a space).
std::string show_text(const Value* label, const Value* value);

extern const BuiltinEntry kConversionBuiltins[];

}  // namespace kelp
