// Kelp:Info: facts about the system and the run.
#pragma once

#include <string>

#include "object/value_access.h"

namespace kelp {

Value* kelp_info(Value* const* args);
// "%d.%d" of a version, a minor that is a multiple of 10 divided by 10 ("6.20" -> "6.2").
std::string dos_version_text(int major, int minor);

}  // namespace kelp
