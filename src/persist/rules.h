// Rules, keys and the search of class indexes: the built-ins through which programs store facts
// in the index of the current file and look them up again.
//
// Rule:Add/Del/Find/Next/Prev and Key:Add/Del/Find/Next/Prev take a structure with the members
// of the built-in class `rule` (obj att prob val ptr str fnd klen type; missing ones read as null
// or 0) and give it back updated:
//   rule entry   kind = type's low byte, obj, att, probability prob, val, ptr
//   key entry    kind = type's low byte with 0x80 set, obj, the text str (19 characters,
//                case ignored), ptr
//   klen         leading key parts that must match in find, next and previous: rules 0 kind,
//                1 obj, 2 obj att, 3 obj att prob val, other the whole entry with ptr; keys 0
//                kind, 1 obj, 2 obj and str as a prefix, other kind, obj and the whole text
//   fnd          1 when an entry was found (or removed), else 0; next and previous step from
//                the entry the members hold when it is true, and find when it is not
// A find, next or previous that finds an entry stores its obj, ptr and att, val, prob (rules)
// or str (keys) back into the structure, so that the next call steps on from there.
//
// Struct:Find/Next/Prev (class, index member, value or structure) search the class indexes
// (class_indexes.h) of the current file and give the structure found, or null.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kRuleBuiltins[];

}  // namespace kelp
