// The configuration in effect.
#include "base/config.h"

#include "base/value.h"

namespace kelp {

// Keeps one settings object for the whole program, built on first use, and looks up its colour
// schemes.
Config& config() {
    static Config c;
    return c;
}

const ColourScheme* Config::scheme(const char* name) const {
    for (uint16_t i = 0; i < scheme_count; ++i)
        if (name_equal(schemes[i].name, name)) return &schemes[i];
    return nullptr;
}

}  // namespace kelp
