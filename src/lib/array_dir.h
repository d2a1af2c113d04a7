// Arr:Dir: a directory listing as an array of lines.
#pragma once

#include <string>

#include "object/value_access.h"

namespace kelp {

// Whether a file name matches a name pattern the way a directory search matches it: "*" any
// run of characters, "?" any one character, letters in either case; a pattern ending in ".*"
// also matches a name without an extension.
bool dir_pattern_matches(const std::string& pattern, const std::string& name);
// Whether a name passes an exclusion list of extensions ("BAK,OBJ"; an empty item rejects
// names without a "."). "." never passes.
bool dir_name_passes(const std::string& name, const std::string& exclusions);

// Arr:Dir (path, exclusions, width).
Value* arr_dir(Value* const* args);

}  // namespace kelp
