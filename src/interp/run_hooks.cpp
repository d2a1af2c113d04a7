#include "interp/run_hooks.h"

#include "object/array.h"

namespace kelp {

RunHooks& run_hooks() {
    static RunHooks hooks;
    return hooks;
}

void install_run_hooks() {
    RunHooks& h = run_hooks();
    (void)h;
    install_array_hooks();
}

}  // namespace kelp
