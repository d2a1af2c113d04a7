#include "interp/system_builtins.h"

#include "interp/startup.h"
#include "lib/system_info.h"
#include "lib/status_report.h"

namespace kelp {

const BuiltinEntry kSystemBuiltins[] = {
    {"kelp", "exit", kelp_exit, 3},
    {"kelp", "info", kelp_info, 1},
    {"kelp", "status", kelp_status, 0},
    {"kelp", "statusclear", kelp_status_clear, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
