// The texts of the built-in modules, made from src/modules/*.k at build time (one module per
// file, named after it in lower case): ended by an entry whose name is null.
#pragma once

#include <cstddef>

namespace kelp {

struct ModuleSource {
    const char* name;
    const unsigned char* bytes;
    size_t size;
};

extern const ModuleSource kModuleSources[];

}  // namespace kelp
