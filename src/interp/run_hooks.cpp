#include "interp/run_hooks.h"

namespace kelp {

RunHooks& run_hooks() {
    static RunHooks hooks;
    return hooks;
}

void install_run_hooks() {
    RunHooks& h = run_hooks();
    (void)h;
}

}  // namespace kelp
