/*
 * Splits the command line into the host's own options and the words meant for the program. Options
 * are read from the left until the first word that does not start with "--", or just past a bare
 * "--"; everything after that is passed on untouched. Checks on the combination follow once all
 * words are known. Problems are not printed here but returned as text in the error field, so the
 * caller has to look at it before using the rest.
 */
#include "host/host_options.h"

#include <cstring>

namespace kelp::host {

namespace {

// The word after an option that takes one; false (and the error set) when there is none.
bool take_value(int argc, const char* const* argv, int* i, std::string* value, HostOptions* o) {
    // An empty argument counts as missing. The index has not moved yet, so argv[*i] still names
    // the option in the message.
    if (*i + 1 >= argc || !*argv[*i + 1]) {
        o->error = std::string("option ") + argv[*i] + " needs a file name";
        return false;
    }
    *value = argv[++*i];
    // The index now stands on the value, and the caller's loop steps past it to the next option.
    return true;
}

}  // namespace

HostOptions parse_host_options(int argc, const char* const* argv) {
    HostOptions o;
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        // In "--headless prog --help" the loop ends at prog, so --help reaches the program and not
        // the host.
        if (std::strncmp(a, "--", 2) != 0) break;   // "-r", "/r" and the program belong to the program
        // Stepping over the bare "--" keeps it out of the words, and a program word after it may
        // itself begin with "--".
        if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        // Names must match in full, so "--ini=x" is unknown. --stdio is accepted only after --lsp
        // has been seen, which makes their order matter.
        if (std::strcmp(a, "--headless") == 0) o.headless = true;
        else if (std::strcmp(a, "--help") == 0) o.help = true;
        else if (std::strcmp(a, "--version") == 0) o.version = true;
        else if (std::strcmp(a, "--utf8") == 0) o.utf8 = true;
        else if (std::strcmp(a, "--lsp") == 0) o.lsp = true;
        // Editors start a language server with --stdio; standard input and output are the only
        // way the server talks, so the word is taken and changes nothing.
        else if (std::strcmp(a, "--stdio") == 0 && o.lsp) continue;
        else if (std::strcmp(a, "--ini") == 0) {
            // On a missing value the result goes back at once with the error set and no words
            // collected.
            if (!take_value(argc, argv, &i, &o.ini_file, &o)) return o;
        } else if (std::strcmp(a, "--keys") == 0) {
            if (!take_value(argc, argv, &i, &o.keys_file, &o)) return o;
        } else if (std::strcmp(a, "--screen") == 0) {
            if (!take_value(argc, argv, &i, &o.screen_file, &o)) return o;
        } else if (std::strcmp(a, "--check") == 0) {
            if (!take_value(argc, argv, &i, &o.check_file, &o)) return o;
        } else {
            o.error = std::string("unknown option ") + a;
            return o;
        }
    }
    // The order is kept: the first word is "-r" or the program, the rest are its arguments.
    for (; i < argc; ++i) o.words.emplace_back(argv[i]);
    // Without a program, "-h" and "-V" ask what --help and --version ask.
    if (o.words.size() == 1 && o.words[0] == "-h") o.help = true;
    // Only a lone "-V" counts; in "prog -V" it is an argument of the program.
    if (o.words.size() == 1 && o.words[0] == "-V") o.version = true;
    // Help and version win over running a program. Clearing also removes the "-h" or "-V" itself,
    // which the next check would otherwise take for a surplus word after --check or --lsp.
    if (o.help || o.version) o.words.clear();
    if ((o.lsp || !o.check_file.empty()) && !o.words.empty() && !o.help && !o.version) {
        // "--check a.k b" reports "--check runs no program: b is one word too many". With both
        // modes given, the message names --lsp.
        o.error = std::string(o.lsp ? "--lsp" : "--check") + " runs no program: " + o.words[0] + " is one word too many";
        o.words.clear();
    }
    return o;
}

// The text is written by hand and not derived from the parser, so an option added to
// parse_host_options needs its line here too. It ends with a line end and can be printed as it is.
std::string host_usage() {
    return "usage: kelp [HOST OPTIONS] [-r] [PROGRAM[.k|.klp] [ARGUMENTS...]]\n"
           "       kelp --check FILE.k\n"
           "       kelp --lsp\n"
           "\n"
           "Runs the Kelp program PROGRAM: its source (.k) is compiled into its class file (.klp)\n"
           "and the `start` method of the class named after the file runs with ARGUMENTS.\n"
           "With -r before the program, its class file is loaded and rebuilt (packed and loaded\n"
           "back with new record numbers), and Kelp ends.\n"
           "In a terminal its windows show on the terminal's screen; in a batch run (headless,\n"
           "without --screen) what it writes on the screen goes to standard output. The device\n"
           "CON is standard input and output, NUL the null device.\n"
           "\n"
           "host options:\n"
           "  --headless   no terminal: windows are kept on a screen no one sees, message boxes\n"
           "               go to standard error (also when standard input or output is not a\n"
           "               terminal, or KELP_HEADLESS=1); without --screen what the program writes\n"
           "               at the cursor goes to standard output\n"
           "  --keys FILE  a headless run's input: one key name, type:TEXT, click:ROW,COL,\n"
           "               dclick:ROW,COL, rclick:ROW,COL, button:LABEL, menu:MENU/ENTRY,\n"
           "               wait:N (centiseconds) or @check NAME a line\n"
           "  --screen FILE  snapshots of a headless run's screen: one at each @check and one\n"
           "               named final at the end\n"
           "  --utf8       write standard output and read standard input as UTF-8 (the default\n"
           "               where they are a terminal; otherwise the program's bytes pass as they are)\n"
           "  --check FILE check a source file without running it: its problems, one per line as\n"
           "               FILE:LINE: message [CODE]; the other .k files of its directory are the\n"
           "               rest of the program; exit status 1 when it found any\n"
           "  --lsp        be a language server for editors on standard input and output\n"
           "               (diagnostics, symbols, definitions, hover, completion)\n"
           "  --ini FILE   read the configuration from FILE (written with the defaults when it\n"
           "               does not exist) instead of kelp.ini beside the executable or here\n"
           "  --help, -h   this text (-h only where no program is named)\n"
           "  --version, -V  the version (-V only where no program is named)\n"
           "  --           ends the host options\n";
}

}  // namespace kelp::host
