// The predefined words, interned once at start-up and compared by reference.
#pragma once

#include "object/value_access.h"

namespace kelp {

struct Words {
    Value* one = nullptr;       // "1", the true value
    Value* hash = nullptr;
    Value* key = nullptr;
    Value* kelp = nullptr;
    Value* poly = nullptr;
    Value* cls = nullptr;       // "class"
    Value* parent = nullptr;
    Value* else_ = nullptr;
    Value* esc_key = nullptr;
};
Words& words();
void intern_words();
// The true value ("1").
Value* true_value();

}  // namespace kelp
