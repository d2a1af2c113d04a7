#include "host/host_options.h"

#include <cstring>

namespace kelp::host {

HostOptions parse_host_options(int argc, const char* const* argv) {
    HostOptions o;
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--", 2) != 0) break;   // "-r", "/r" and the program belong to the program
        if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(a, "--headless") == 0) o.headless = true;
        else if (std::strcmp(a, "--help") == 0) o.help = true;
        else if (std::strcmp(a, "--version") == 0) o.version = true;
        else if (std::strcmp(a, "--ini") == 0 || std::strcmp(a, "--keys") == 0 || std::strcmp(a, "--screen") == 0) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                o.error = std::string("option ") + a + " needs a file name";
                return o;
            }
            std::string& to = a[2] == 'i' ? o.ini_file : a[2] == 'k' ? o.keys_file : o.screen_file;
            to = argv[++i];
        }
        else {
            o.error = std::string("unknown option ") + a;
            return o;
        }
    }
    for (int first = i; i < argc; ++i) {
        if (i > first) o.command_line += ' ';
        o.command_line += argv[i];
    }
    return o;
}

std::string host_usage() {
    return "usage: kelp [HOST OPTIONS] [-r] [PROGRAM[.k|.klp] [ARGUMENTS...]]\n"
           "\n"
           "Runs the Kelp program PROGRAM: its source (.k) is compiled into its class file (.klp)\n"
           "and the `start` method of the class named after the file runs with ARGUMENTS.\n"
           "With -r before the program, its class file is loaded and rebuilt (packed and loaded\n"
           "back with new record numbers), and Kelp ends.\n"
           "\n"
           "host options:\n"
           "  --headless   no terminal: windows are kept on a screen no one sees, message boxes\n"
           "               go to standard error (also when standard input or output is not a\n"
           "               terminal, or KELP_HEADLESS=1)\n"
           "  --keys FILE  a headless run's input: one key name, type:TEXT, click:ROW,COL,\n"
           "               dclick:ROW,COL, rclick:ROW,COL, button:LABEL, menu:MENU/ENTRY,\n"
           "               wait:N (centiseconds) or @check NAME a line\n"
           "  --screen FILE  snapshots of a headless run's screen: one at each @check and one\n"
           "               named final at the end\n"
           "  --ini FILE   read the configuration from FILE (written with the defaults when it\n"
           "               does not exist) instead of kelp.ini beside the executable or here\n"
           "  --help       this text\n"
           "  --version    the version\n"
           "  --           ends the host options\n";
}

}  // namespace kelp::host
