// The command line of kelp-store: COMMAND FILE [ARGUMENT] [options].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelp::store_tool {

struct Options {
    std::string command;
    std::string file;
    std::string argument;        // methods: CLASS:METHOD
    bool json = false;
    bool quiet = false;
    bool progress = true;        // --no-progress turns it off
    bool in_place = false;
    bool multiuser = false;      // writing commands: share the file with multi-user interpreters
    std::string output;          // pack, rebuild: the file written
    std::vector<std::string> kinds;   // dump --kind (repeatable or comma-separated)
    std::string class_name;      // dump --class
    bool has_record = false;     // dump --record
    uint32_t record = 0;
    bool help = false;
    bool version = false;
};

// Parses argv; false with a message in *error for a bad command line.
bool parse_options(int argc, char** argv, Options* out, std::string* error);
// The text of --help.
std::string usage_text();

}  // namespace kelp::store_tool
