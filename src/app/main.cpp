// Entry point: host options, the backend, then the run loop of start-up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/ini.h"
#include "app/wiring.h"
#include "interp/startup.h"
#include "base/memory.h"
#include "ui/platform/headless/headless_platform.h"
#include "host/host_options.h"
#include "host/signals.h"

int main(int argc, char** argv) {
    using namespace kelp;
    host::HostOptions opts = host::parse_host_options(argc, argv);
    if (!opts.error.empty()) {
        std::fprintf(stderr, "kelp: %s\n\n%s", opts.error.c_str(), host::host_usage().c_str());
        return 2;
    }
    if (opts.help) {
        std::fputs(host::host_usage().c_str(), stdout);
        return 0;
    }
    if (opts.version) {
        std::printf("kelp %s\n", KELP_VERSION);
        return 0;
    }
    platform::use_headless();
    host::install_exit_signals();
    connect_layers();
    set_ini_file_override(opts.ini_file);
    int code = run_interpreter(opts.command_line);
    platform::stop_platform();
    memory_release_all();
    return code;
}
