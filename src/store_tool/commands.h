// The commands of kelp-store, one file each, and the table main dispatches through.
#pragma once

#include "options.h"
#include "session.h"

namespace kelp::store_tool {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFound = 1;   // check: violations; other commands: the work failed
constexpr int kExitUsage = 2;   // bad command line, or a file that cannot be opened

struct Command {
    const char* name;
    bool writes;        // opens the record file for writing
    bool json;          // --json is offered
    int (*run)(const Options& o, Session& s);
};

int run_info(const Options& o, Session& s);
int run_check(const Options& o, Session& s);
int run_dump(const Options& o, Session& s);
int run_methods(const Options& o, Session& s);
int run_pack(const Options& o, Session& s);
int run_rebuild(const Options& o, Session& s);

// The command of that name, or none.
const Command* find_command(const std::string& name);

}  // namespace kelp::store_tool
