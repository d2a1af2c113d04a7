#include "interp/run_hooks.h"

#include "interp/interp_setup.h"

namespace kelp {

RunHooks& run_hooks() {
    static RunHooks hooks;
    return hooks;
}

void install_run_hooks() {
    // The interpreter core: name tables, frames, events, the start of the program.
    install_interpreter();
}

}  // namespace kelp
