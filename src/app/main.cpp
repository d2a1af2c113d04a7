// Entry point: host options, the backend, then the run loop of start-up.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/check_command.h"
#include "app/wiring.h"
#include "base/memory.h"
#include "host/console.h"
#include "ui/teletype.h"
#include "ui/window_ui.h"
#include "ui/platform/backend.h"
#include "host/host_options.h"
#include "host/signals.h"
#include "interp/error_display.h"
#include "interp/startup.h"
#include "lib/ini.h"
#include "lsp/server.h"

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
    if (!opts.check_file.empty()) return check_command(opts.check_file);
    if (opts.lsp) {
        // An editor that goes away closes the pipe: the write fails and the server ends, instead
        // of the process being killed by the signal.
        std::signal(SIGPIPE, SIG_IGN);
        std::ios::sync_with_stdio(false);
        return lsp::run_language_server(std::cin, std::cout);
    }
    // SIGINT, SIGTERM and SIGHUP end the run at the next line boundary (host/signals.h).
    host::install_exit_signals();
    // Standard output and input are the console of the program (CON, and the screen of a batch
    // run): UTF-8 where they are a terminal, or with --utf8; the program's bytes otherwise.
    host::set_console_utf8(opts.utf8 || isatty(STDOUT_FILENO), opts.utf8 || isatty(STDIN_FILENO));
    // On a terminal what the program writes shows at once, a line not yet ended too (a prompt,
    // the dots of a long task); into a pipe or a file it goes in blocks.
    if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    platform::BackendOptions backend;
    backend.headless = opts.headless;
    backend.keys_file = opts.keys_file;
    backend.screen_file = opts.screen_file;
    // A batch run: headless and no screen file; an error box then also tells where in the source
    // the error happened. What the program writes at the cursor while no text window shows it
    // goes to standard output (the terminal's normal screen), but on a headless screen.
    const bool headless = platform::wants_headless(backend);
    const bool batch = headless && opts.screen_file.empty();
    std::string error;
    if (!platform::start_platform(backend, &error)) {
        std::fprintf(stderr, "kelp: %s\n", error.c_str());
        return 2;
    }
    connect_layers();
    connect_user_interface();
    // What the program writes at the cursor also goes to standard output: in a batch run all of
    // it, in a terminal what is written while no window shows (its normal screen).
    static TeletypeUi teletype;
    if (batch || !headless) window_ui().set_text_mirror(&teletype, !headless);
    set_error_places(batch);
    set_ini_file_override(opts.ini_file);
    int code = run_interpreter(opts.words);
    host::console_flush();
    set_ui(nullptr);
    platform::stop_platform();
    memory_release_all();
    return code;
}
