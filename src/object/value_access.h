// What a Value stands for: Values made from texts and numbers (shared through the string cache,
// long texts as text objects), the text, number or object a Value names (loading stored records
// as needed), and the element slots that element references reach.
#pragma once

#include <string>

#include "base/value.h"

namespace kelp {

// ---- construction ------------------------------------------------------------
// Strings without literal mode; null for missing or empty text.
Value* stok(const char* text);
// The general conversion; literal mode per run flag 0x0100. With a target, a short result is
// written there and the target is returned; otherwise a shared memory form is returned.
Value* stoklong(char* text, Value* target);
// Same with literal mode off for the call (copying a stored string into a given place).
Value* stoklong_plain(const char* text, Value* target);
Value* spadtok(int width, char fill, const char* text);
Value* itok(Value* target, int32_t n);
Value* ftok(Value* target, double d);
// A Value of length n (<= 8 bytes) with its own block, shared through the string cache.
Value* make_memory_value(const void* bytes, uint8_t n, uint8_t type, const char* tag);
// A string Value of length byte n (text of n - 1 bytes and its NUL): a shared memory Value up to
// 8, a shared long string block up to 255; both carry the given buffer tag when made.
Value* make_string_value(const char* text, uint8_t n, uint8_t type, const char* tag);
// ---- conversion out ------------------------------------------------------------
// The Value a variable reference finally names (following by-reference chains); a itself when
// it is not a variable reference; none when a frame is gone.
const Value* follow_variables(const Value* a);
const char* text_of(const Value* v);
// A copy of the text of v ("" for none): safe to keep while other Values are converted, since
// the text of a number lives in the shared conversion buffer.
std::string text_copy(const Value* v);
int32_t int_of(const Value* v);
double float_of(const Value* v);
// Text of a double as the interpreter writes it (six decimals, trailing zeros trimmed).
void format_float(double d, char* out, size_t size);

// ---- resolution ----------------------------------------------------------------
struct Image;
// The memory form of what v names (loading records as needed), or none.
Value* resolve(const Value* v);
Value* resolve_for_write(const Value* v);
// v itself when it is a memory form, else its resolved form; an immediate result is given an
// address of its own through the string cache ("KPTR").
Value* memory_value(const Value* v);
// The object image v names (resolving first), or none.
Image* object_of(const Value* v);
Image* text_object_of(const Value* v);

enum FollowFlag { FOLLOW_ARRAYS = 0x01, FOLLOW_BOXES = 0x02, FOLLOW_MARK = 0x04 };
// Follows element references to the element slot or Value they reach; remembers the last
// element slot and the object that holds it.
Value* follow_element_references(const Value* v, int flags);
Value* last_element_slot();
Image* last_element_container();
// The write-intent switch of resolution (assignment, Kelp:Del, Set element ...).
bool& write_intent();

}  // namespace kelp
