// Host options: the "--" words before the program name, consumed before the program's own
// command line is built. Two short forms, "-h" and "-V", are host options too, but only as the
// one word where no program is named: otherwise single-dash words belong to the program.
#pragma once

#include <string>
#include <vector>

namespace kelp::host {

struct HostOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool utf8 = false;                 // --utf8: the console is UTF-8 even where it is no terminal
    std::string check_file;            // --check FILE: check a source file instead of running
    bool lsp = false;                  // --lsp: be a language server on standard input and output
    std::string ini_file;              // --ini FILE: the configuration file to use
    std::string keys_file;             // --keys FILE: the key script of a headless run
    std::string screen_file;           // --screen FILE: where a headless run's snapshots go
    std::string error;                 // a word that cannot be used
    // The program's words (options such as -r, the program's name, its arguments), each as the
    // shell passed it.
    std::vector<std::string> words;
};

HostOptions parse_host_options(int argc, const char* const* argv);
std::string host_usage();

}  // namespace kelp::host
