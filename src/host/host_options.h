// Host options: the "--" words before the program name, consumed before the program's own
// command line is built.
#pragma once

#include <string>
#include <vector>

namespace kelp::host {

struct HostOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string ini_file;              // --ini FILE: the configuration file to use
    std::string keys_file;             // --keys FILE: the key script of a headless run
    std::string screen_file;           // --screen FILE: where a headless run's snapshots go
    std::string error;                 // a word that cannot be used
    std::string command_line;          // the program's words, joined by single spaces
};

HostOptions parse_host_options(int argc, const char* const* argv);
std::string host_usage();

}  // namespace kelp::host
