/*
 * Turns argv into an Options: two tables cover the plain flags and the options that store a
 * string, while --kind and --record are handled in code because their values need parsing. Words
 * that are no options are gathered first and given their meaning by position at the end, so
 * options may stand anywhere among them. Whether an option suits the command is not checked here.
 * The help text is written out by hand, so a new option needs a table row or branch and a line
 * there.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

namespace kelp::store_tool {

namespace {

// Options that take a value, and the field each sets.
struct ValueOption {
    const char* name;
    std::string Options::*field;
};
constexpr ValueOption kValueOptions[] = {
    {"--output", &Options::output},
    {"-o", &Options::output},
    {"--class", &Options::class_name},
};

// The value is stored as given, so a flag can also switch something off: --no-progress puts false
// into progress, which starts as true.
struct FlagOption {
    const char* name;
    bool Options::*field;
    bool value;
};
constexpr FlagOption kFlagOptions[] = {
    {"--json", &Options::json, true},         {"--quiet", &Options::quiet, true},
    {"-q", &Options::quiet, true},            {"--in-place", &Options::in_place, true},
    {"--multiuser", &Options::multiuser, true}, {"--no-progress", &Options::progress, false},
    {"--help", &Options::help, true},         {"-h", &Options::help, true},
    {"--version", &Options::version, true},
};

// Appends to the kinds already there, so repeated --kind options add up. Empty pieces are dropped:
// "node,,key" gives node and key. The names are not checked here.
void add_kinds(const std::string& list, Options* out) {
    size_t start = 0;
    // The test allows start to equal the size, which substr accepts: for "key," start becomes 4,
    // the last piece is empty and the loop ends.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string k = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!k.empty()) out->kinds.push_back(k);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

}  // namespace

// On false, *out may already be partly filled. When an option with a single value is repeated, the
// last one wins.
bool parse_options(int argc, char** argv, Options* out, std::string* error) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool has_value = false;
        // Only words with two dashes are split, at the first equals sign: --output=a=b gives the
        // value a=b, while -o=x stays whole and ends as an unknown option.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            has_value = true;
        }
        // A value after the equals sign is used even when empty. Otherwise the next word is taken
        // whatever it looks like, and ++i keeps the main loop from reading it again.
        auto take_value = [&](std::string* v) {
            if (has_value) {
                *v = value;
                return true;
            }
            if (i + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            *v = argv[++i];
            return true;
        };
        bool known = false;
        for (const FlagOption& f : kFlagOptions) {
            // A flag given a value, such as --json=1, matches nothing here and is refused below as
            // unknown.
            if (a == f.name && !has_value) {
                out->*(f.field) = f.value;
                known = true;
            }
        }
        for (const ValueOption& v : kValueOptions) {
            if (a == v.name) {
                if (!take_value(&(out->*(v.field)))) return false;
                known = true;
            }
        }
        if (a == "--kind") {
            std::string v;
            if (!take_value(&v)) return false;
            add_kinds(v, out);
            known = true;
        } else if (a == "--record") {
            std::string v;
            if (!take_value(&v)) return false;
            char* end = nullptr;
            unsigned long n = std::strtoul(v.c_str(), &end, 10);
            // *end catches trailing characters, as in 12x. The upper limit is tested before the
            // cast to 32 bits, which would cut a larger number down to a different record.
            if (v.empty() || *end || n == 0 || n > 0xFFFFFFFFul) {
                *error = "--record needs a record number (a unit number above 0)";
                return false;
            }
            out->record = static_cast<uint32_t>(n);
            out->has_record = true;
            known = true;
        }
        if (known) continue;
        // A lone dash counts as a word. A file name that begins with a dash needs a path in front,
        // such as ./-name, since "--" does not end the options.
        if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + a;
            return false;
        }
        words.push_back(argv[i]);
    }
    // Comes before the word checks, so --help and --version work without a command or file; a bad
    // option before or after them still fails.
    if (out->help || out->version) return true;
    if (words.empty()) {
        *error = "no command given";
        return false;
    }
    out->command = words[0];
    if (words.size() < 2) {
        *error = "no file given";
        return false;
    }
    out->file = words[1];
    if (words.size() > 2) out->argument = words[2];
    if (words.size() > 3) {
        *error = "too many words: " + words[3];
        return false;
    }
    return true;
}

// main prints this on standard output for --help, and on standard error after the message for a
// bad command line or unknown command.
std::string usage_text() {
    return "usage: kelp-store COMMAND FILE [ARGUMENT] [options]\n"
           "\n"
           "Looks inside, checks and rebuilds Kelp record files (class files .klp and data files).\n"
           "\n"
           "commands:\n"
           "  info FILE              the header, records by kind, free space, the index\n"
           "  check FILE             every chain, free chain, block and index rule; exit 0 when\n"
           "                         sound, 1 with one line per violation (unit number first)\n"
           "  dump FILE              records and index entries decoded\n"
           "  methods FILE           the classes and methods of a class file\n"
           "  methods FILE CLS:METH  one method's source, as it would be written back\n"
           "  pack FILE              write the pack file (FILE.kpk, or --output)\n"
           "  rebuild FILE           pack and rebuild into a new file (--output, default\n"
           "                         NAME-rebuilt.klp), or with --in-place the file itself\n"
           "\n"
           "options:\n"
           "  --json                 info, check, dump: one JSON document on standard output\n"
           "  --quiet, -q            check: no output, only the exit status\n"
           "  --kind K[,K...]        dump: only these kinds (structure array text string node\n"
           "                         method class text-block page string-share sort-key key\n"
           "                         class-index rule; records, entries)\n"
           "  --class NAME           dump: only structures and methods of class NAME\n"
           "  --record N             dump: only record N (and the entries that name it)\n"
           "  --output FILE, -o FILE pack, rebuild: the file to write\n"
           "  --in-place             rebuild: replace FILE (kept as it was on any failure)\n"
           "  --multiuser            rebuild --in-place: share the file with interpreters that\n"
           "                         run with Multiuser=Yes (reading commands always do)\n"
           "  --no-progress          no progress on standard error\n"
           "  --help, --version\n"
           "\n"
           "exit status: 0 done (check: sound), 1 check found violations or the work failed,\n"
           "2 bad command line or a file that cannot be opened.\n"
           "See kelp-store(1).\n";
}

}  // namespace kelp::store_tool
