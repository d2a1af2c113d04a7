// kelp-store: looks inside, checks and rebuilds record files, through the interpreter's library.
#include <csignal>
#include <cstdio>

#include "commands.h"
#include "options.h"
#include "session.h"

namespace kelp::store_tool {

namespace {

constexpr Command kCommands[] = {
    {"info", false, true, run_info},          {"check", false, true, run_check},
    {"dump", false, true, run_dump},          {"methods", false, false, run_methods},
    {"pack", false, false, run_pack},         {"rebuild", false, false, run_rebuild},
};

}  // namespace

const Command* find_command(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace kelp::store_tool

int main(int argc, char** argv) {
    using namespace kelp::store_tool;
    Options o;
    std::string error;
    if (!parse_options(argc, argv, &o, &error)) {
        std::fprintf(stderr, "kelp-store: %s\n\n%s", error.c_str(), usage_text().c_str());
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(usage_text().c_str(), stdout);
        return kExitOk;
    }
    if (o.version) {
        std::printf("kelp-store %s\n", KELP_VERSION);
        return kExitOk;
    }
    const Command* c = find_command(o.command);
    if (!c) {
        std::fprintf(stderr, "kelp-store: unknown command %s\n\n%s", o.command.c_str(), usage_text().c_str());
        return kExitUsage;
    }
    if (o.json && !c->json) {
        std::fprintf(stderr, "kelp-store: --json is for info, check and dump\n");
        return kExitUsage;
    }
    // A reader that goes away (kelp-store dump FILE | head) ends the output, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    // rebuild --in-place writes the file itself; everything else only reads it.
    bool writes = c->writes || (o.command == "rebuild" && o.in_place);
    Session s;
    if (!s.open(o.file, writes, o.multiuser)) return kExitUsage;
    int code = c->run(o, s);
    s.close();
    return code;
}
