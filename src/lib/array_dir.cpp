// Arr:Dir: directory listings in DOS form.
#include "lib/array_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "object/array.h"
#include "base/memory.h"
#include "store/dos_name.h"

namespace kelp {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Walks pattern and name in step and recurses only at a "*". The pattern must use up the whole
// name: "A?" matches "ab" but not "abc".
bool match_from(const char* p, const char* n) {
    for (; *p; ++p, ++n) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            // A "*" at the end takes whatever is left, even nothing.
            if (!p[1]) return true;
            // The empty tail need not be tried: what follows the "*" here is not another "*", so
            // it needs at least one character.
            for (const char* t = n; *t; ++t)
                if (match_from(p + 1, t)) return true;
            return false;
        }
        if (!*n) return false;
        if (*p != '?' && upper(*p) != upper(*n)) return false;
    }
    return !*n;
}

struct Entry {
    std::string shown;   // "NAME.EXT", or "[NAME]" for a directory
    std::string host;    // the entry's host path
    bool dir = false;
    bool parent = false; // ".."
};

// Sort key in lower case. In ASCII "[" comes after "Z" but before "a", so folding puts bracketed
// directories ahead of names that begin with a letter.
std::string folded(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

// The listing line of an entry: name, size and the time it was last changed.
std::string listing_line(const Entry& e, int width) {
    if (e.parent) return "[..]";
    struct stat st {};
    long size = 0;
    std::tm tm {};
    // If the entry has vanished since it was collected, the line is still written, with size 0 and
    // the zeroed time "01-00-00 00:00:00".
    if (stat(e.host.c_str(), &st) == 0) {
        size = e.dir ? 0 : static_cast<long>(st.st_size);
        time_t t = st.st_mtime;
        localtime_r(&t, &tm);
    }
    // An 8.3 name in brackets is exactly 14 characters. A longer name is not cut by its field but
    // pushes the later columns right, and snprintf ends the line at 95 characters.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%-14s %8ld %02d-%02d-%02d %02d:%02d:%02d", e.shown.c_str(), size, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line = buf;
    if (width > 0 && line.size() > static_cast<size_t>(width)) line.resize(static_cast<size_t>(width));
    return line;
}

// Appends the next element of the listing; false when the array cannot grow.
bool append(const Value* array, int32_t index, const std::string& line) {
    // The image is looked up from the Value for each line, so no Image pointer has to stay good
    // between calls.
    Image* a = object_of(array);
    Element* e = is_array_image(a) ? array_element(a, index) : nullptr;
    if (!e) return false;
    stoklong_plain(line.c_str(), &e->value);
    return true;
}

}  // namespace

bool dir_pattern_matches(const std::string& pattern, const std::string& name) {
    if (match_from(pattern.c_str(), name.c_str())) return true;
    // "MAKE*.*" fails on "Makefile" for want of a ".", so the pattern is tried again as "MAKE*".
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
        return match_from(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

bool dir_name_passes(const std::string& name, const std::string& exclusions) {
    if (name == ".") return false;
    if (exclusions.empty()) return true;
    std::string upper_name = dos_upper(name);
    size_t i = 0;
    // The bound is "<=" so that an empty item after a last comma counts: "BAK," rejects .BAK names
    // and also names without a ".".
    while (i <= exclusions.size()) {
        size_t j = exclusions.find(',', i);
        if (j == std::string::npos) j = exclusions.size();
        std::string item = exclusions.substr(i, j - i);
        // Items are compared by three characters, anywhere a "." occurs in the name: "HTML"
        // becomes "HTM" and rejects both "A.HTM" and "A.HTML".
        if (item.size() > 3) item.resize(3);
        if (item.empty()) {
            if (name.find('.') == std::string::npos) return false;
        } else if (upper_name.find("." + dos_upper(item)) != std::string::npos) {
            return false;
        }
        i = j + 1;
    }
    return true;
}

Value* arr_dir(Value* const* args) {
    std::string path = args[0] ? text_copy(args[0]) : std::string();
    std::string exclusions = args[1] ? text_copy(args[1]) : std::string();
    int width = args[2] ? int_of(args[2]) : 0;

    // The call below may move the current directory, so both returns after it must first restore
    // this one.
    std::string remembered = dos_current_directory();
    if (!path.empty()) dos_change_directory(path.c_str());
    // The word SUBDIR in place of a path lists directories, then drives, under the pattern "*.*".
    bool subdirs = dos_upper(path) == "SUBDIR";
    std::string pattern = subdirs ? std::string() : path;
    if (pattern.empty())
        pattern = "*.*";
    else if (pattern.find('.') == std::string::npos)
        pattern += ".*";

    // The directory part of the pattern names where to look; the rest is the name pattern.
    size_t cut = pattern.find_last_of("\\/:");
    std::string where = ".";
    std::string names = pattern;
    if (cut != std::string::npos) {
        // The separator stays with the directory: "C:\DOC\*.TXT" is resolved as "C:\DOC\." and its
        // names are matched against "*.TXT". An invalid directory leaves `where` empty, which
        // skips the search.
        std::string dir = pattern.substr(0, cut + 1);
        names = pattern.substr(cut + 1);
        DosName d = resolve_file_name((dir + ".").c_str());
        where = d.valid() ? d.host : std::string();
    }

    Image* made = new_array();
    if (!made) {
        dos_change_directory(remembered.c_str());
        return nullptr;
    }
    // From here the array is reached through this Value and not through `made`, since memory_check
    // runs before the lines are added.
    Value array;
    copy_value(&array, &made->head);

    std::vector<Entry> entries;
    // A directory that cannot be opened raises no error; the listing just has no entries from it.
    if (DIR* dir = where.empty() ? nullptr : opendir(where.c_str())) {
        int seen = 0;
        while (dirent* d = readdir(dir)) {
            std::string name = d->d_name;
            if (++seen % 16 == 0) memory_check(0);
            if (!dir_name_passes(name, exclusions)) continue;
            Entry e;
            e.host = where + "/" + name;
            struct stat st {};
            if (stat(e.host.c_str(), &st) != 0) continue;
            e.dir = S_ISDIR(st.st_mode);
            // Devices, pipes and sockets appear in neither kind of listing, and ".." only in that
            // of directories.
            if (subdirs ? !e.dir : !S_ISREG(st.st_mode)) continue;
            if (!dir_pattern_matches(names, name)) continue;
            e.parent = name == "..";
            e.shown = e.dir ? "[" + dos_upper(name) + "]" : dos_upper(name);
            entries.push_back(std::move(e));
        }
        closedir(dir);
    }
    // Host names that differ only in case show the same text; the host path then decides, so the
    // order does not depend on readdir.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        std::string fx = folded(x.shown), fy = folded(y.shown);
        return fx != fy ? fx < fy : x.host < y.host;
    });

    int32_t index = 0;
    bool ok = true;
    for (const Entry& e : entries) {
        // A failed append ends the listing, drives included, but the lines already added are still
        // returned.
        if (!(ok = append(&array, ++index, listing_line(e, width)))) break;
    }
    if (ok && subdirs) {
        std::string current = dos_current_directory();
        // Read before the directory is restored, so the drive left out is the one current during
        // the listing.
        char here = current.empty() ? 'C' : upper(current[0]);
        for (char letter = 'A'; letter <= 'Z' && ok; ++letter) {
            if (letter == here || drive_root(letter).empty()) continue;
            char drive[8];
            std::snprintf(drive, sizeof drive, "[-%c-]", letter);
            ok = append(&array, ++index, drive);
        }
    }
    dos_change_directory(remembered.c_str());
    memory_check(0);
    // Resolved after memory_check, so that the pointer returned is not one taken before it.
    return resolve(&array);
}

}  // namespace kelp
