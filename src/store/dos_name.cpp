// DOS-form names: normalising, resolving against the disk, drives and current directories.
#include "store/dos_name.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/value.h"

namespace kelp {

namespace {

// Translates between DOS-form names and host paths, using one table for the whole process that
// gives drive letters host directories as roots. A given name is normalised, checked for a device,
// split into drive and components, and then walked from the root or the drive's current directory,
// matching each component to a directory entry without regard to case. The other way, locate finds
// the drive whose root holds a host path, and dos_text writes the rest in capitals. The host's own
// working directory serves as the current directory of the current drive; the table remembers
// those of the drives left by dos_change_directory.
constexpr int kDrives = 26;
constexpr int kDriveC = 2;

struct DriveTable {
    std::string root[kDrives];       // host root, "" = not mapped
    bool explicit_map[kDrives] = {};
    std::string dir[kDrives];        // remembered current directory (host), "" = the root
    int current = -1;                // drive last chosen, breaks ties between equal roots
    // C: covers the whole host file system until it is mapped elsewhere, so names resolve without
    // any mapping.
    DriveTable() { root[kDriveC] = "/"; }
};

// Gives the one shared table, built at the first call; clear_drive_map assigns a new one over it.
DriveTable& drives() {
    static DriveTable t;
    return t;
}

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper_char(*a) != upper_char(*b)) return false;
    // One of the two has ended here, so this is true only when both have: "AB" does not equal
    // "ABC".
    return *a == *b;
}

bool has_lower(const std::string& s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

std::string working_directory() {
    char buf[PATH_MAX];
    // When the host can't tell the directory, for example because it was removed, names resolve
    // from the root.
    if (!getcwd(buf, sizeof buf)) return "/";
    return buf;
}

// Host path components, "." and ".." applied lexically.
std::vector<std::string> split_host(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string c = path.substr(i, j - i);
        if (c == "..") {
            // A ".." at the top is dropped, so "/../a/./b/../c" gives a, c.
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    return parts;
}

// Joins the first n components to the root. The slash is added only where it is lacking, so the
// root "/" doesn't yield "//a".
std::string join_host(const std::string& root, const std::vector<std::string>& comps, size_t n) {
    std::string r = root;
    for (size_t i = 0; i < n; ++i) {
        if (r.empty() || r.back() != '/') r += '/';
        r += comps[i];
    }
    return r.empty() ? std::string("/") : r;
}

std::string absolute_host(const std::string& host_path) {
    std::string p = host_path;
    if (p.empty() || p[0] != '/') p = working_directory() + "/" + p;
    std::vector<std::string> parts = split_host(p);
    return join_host("/", parts, parts.size());
}

// The components of `path` below `root` (both absolute); the whole path when it is not below.
std::vector<std::string> comps_below(const std::string& root, const std::string& path) {
    std::vector<std::string> rp = split_host(root), pp = split_host(path);
    // The comparison goes by components and not by characters, so /database is not taken to lie
    // below /data.
    if (rp.size() > pp.size()) return pp;
    for (size_t i = 0; i < rp.size(); ++i)
        if (rp[i] != pp[i]) return pp;
    return std::vector<std::string>(pp.begin() + static_cast<long>(rp.size()), pp.end());
}

// Where a host path lies: its drive, that drive's root and the components below it.
struct Located {
    int drive = kDriveC;
    std::string root = "/";
    std::vector<std::string> comps;
};

// Picks the deepest root that holds the path. With C: at / and D: at /srv/data, the path
// /srv/data/x lies on D: with the one component x, while /srv/x lies on C:.
Located locate(const std::string& host_path) {
    DriveTable& t = drives();
    std::vector<std::string> parts = split_host(absolute_host(host_path));
    int best = -1;
    size_t best_depth = 0;
    for (int d = 0; d < kDrives; ++d) {
        if (t.root[d].empty()) continue;
        std::vector<std::string> rp = split_host(t.root[d]);
        if (rp.size() > parts.size()) continue;
        bool prefix = true;
        for (size_t i = 0; i < rp.size() && prefix; ++i) prefix = rp[i] == parts[i];
        if (!prefix) continue;
        // Between roots of equal depth the lowest letter wins, unless one of them is the drive
        // last chosen, which then takes its place.
        if (best < 0 || rp.size() > best_depth || (rp.size() == best_depth && d == t.current)) {
            best = d;
            best_depth = rp.size();
        }
    }
    Located l;
    if (best < 0) {
        l.comps = parts;   // outside every drive: shown on C: from the host root
        return l;
    }
    l.drive = best;
    l.root = t.root[best];
    l.comps.assign(parts.begin() + static_cast<long>(best_depth), parts.end());
    return l;
}

// The entry of directory `dir` that stands for `given`: exact first, else the lowest entry
// equal without regard to case; "" when there is none.
std::string match_in_directory(const std::string& dir, const std::string& given) {
    struct stat st;
    std::string exact = join_host(dir, {given}, 1);
    // lstat doesn't follow links, so a link whose target is gone still counts as an entry.
    if (lstat(exact.c_str(), &st) == 0) return given;
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (struct dirent* e = readdir(d)) {
        if (!equal_ignoring_case(e->d_name, given.c_str())) continue;
        // The order of readdir is not defined, so taking the lowest name makes the choice
        // repeatable: for "data.dbf", "DATA.DBF" is taken before "Data.dbf", as capitals sort
        // first.
        if (found.empty() || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
    }
    closedir(d);
    return found;
}

// Each component is preceded by a backslash, and with none the text is the drive's root, "C:\".
std::string dos_text(int drive, const std::vector<std::string>& comps) {
    std::string r;
    r += static_cast<char>('A' + drive);
    r += ":\\";
    for (size_t i = 0; i < comps.size(); ++i) {
        if (i) r += '\\';
        r += dos_upper(comps[i]);
    }
    return r;
}

// The device a name's last component names (its extension and a trailing colon aside).
struct DeviceName {
    const char* name;
    DosDevice device;
};
constexpr DeviceName kDevices[] = {
    {"CON", DosDevice::Console}, {"NUL", DosDevice::Null}, {"PRN", DosDevice::Printer},
    {"AUX", DosDevice::Serial},
};

// Looks only at the last component up to its first dot, so "C:\WORK\LPT1.TXT" names the printer
// and `dos` becomes "LPT1". The host path is left unset for a device, and for other names the
// device stays None.
DosName device_named(std::string name) {
    // "CON:" names the device too (a drive alone, "C:", is no device name).
    if (name.size() > 2 && name.back() == ':') name.pop_back();
    size_t sep = name.find_last_of("\\/:");
    std::string last = name.substr(sep == std::string::npos ? 0 : sep + 1);
    std::string stem = dos_upper(last.substr(0, last.find('.')));
    DosName out;
    for (const DeviceName& d : kDevices)
        if (stem == d.name) out.device = d.device;
    // LPT and COM need exactly one digit from 1 to 9 after them; LPT0 and COM10 are ordinary
    // names.
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        if (stem.compare(0, 3, "LPT") == 0) out.device = DosDevice::Printer;
        if (stem.compare(0, 3, "COM") == 0) out.device = DosDevice::Serial;
    }
    if (out.device != DosDevice::None) out.dos = stem;
    return out;
}

// Declared ahead because the two public functions below call it before its body.
DosName resolve_normalised(const std::string& name, const char* default_ext, bool devices);

}  // namespace

std::string dos_upper(std::string text) {
    for (char& c : text) c = upper_char(c);
    return text;
}

// Cuts the name at the first blank and leaves out brackets and 0xFF bytes, so "[DATA] X" becomes
// "DATA". A null pointer or a leading blank gives an empty name.
std::string normalise_file_name(const char* given) {
    std::string r;
    if (!given) return r;
    // The limit counts the characters looked at, including the ones left out.
    for (size_t i = 0; i < kMaxGivenName && given[i]; ++i) {
        char c = given[i];
        if (c == ' ') break;
        if (c == '[' || c == ']' || static_cast<unsigned char>(c) == 0xFF) continue;
        r += c;
    }
    // "-D-FILE" is another way to write "D:FILE". The change is made after the filtering, on what
    // is left of the name.
    if (r.size() >= 3 && r[0] == '-' && r[2] == '-' && drive_index(r[1]) >= 0) r = std::string(1, r[1]) + ":" + r.substr(3);
    return r;
}

DosName resolve_file_name(const char* given, const char* default_ext) {
    return resolve_normalised(normalise_file_name(given), default_ext, true);
}

// Takes the name as it stands: blanks and brackets are kept and device names are treated as files.
DosName resolve_whole_name(const std::string& given, const char* default_ext) {
    return resolve_normalised(given, default_ext, false);
}

namespace {

// Gives an empty result for an empty name or a drive without a root. A file that doesn't exist
// still gets a host path, so that it can be created there.
DosName resolve_normalised(const std::string& name, const char* default_ext, bool devices) {
    DosName out;
    if (name.empty()) return out;
    if (devices) {
        DosName device = device_named(name);
        if (device.valid()) return device;
    }
    DriveTable& t = drives();

    // Drive, and where the walk starts.
    Located cwd = locate(working_directory());
    int drive = cwd.drive;
    std::string rest = name;
    if (name.size() >= 2 && name[1] == ':' && drive_index(name[0]) >= 0) {
        drive = drive_index(name[0]);
        rest = name.substr(2);
    }
    if (drive != cwd.drive && t.root[drive].empty()) return out;

    std::string root;
    std::vector<std::string> host;   // host spelling of each component below the root
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (drive == cwd.drive) {
        // Taken from `cwd` and not from the drive table: a working directory outside every drive
        // is shown on C: from the host root, which may differ from the root C: is mapped to.
        root = cwd.root;
        if (!absolute) host = cwd.comps;
    } else {
        root = t.root[drive];
        // "D:FILE" starts in the directory remembered for D:, "D:\FILE" at its root.
        if (!absolute && !t.dir[drive].empty()) host = comps_below(root, t.dir[drive]);
    }

    // The given components: "." stays, ".." goes up (never above the root).
    std::vector<std::string> given_comps;
    size_t i = 0;
    // Runs once more at the end of the text, so a closing separator adds an empty component. The
    // walk below skips empty ones, which also takes care of doubled separators.
    while (i <= rest.size()) {
        size_t j = rest.find_first_of("\\/", i);
        if (j == std::string::npos) j = rest.size();
        given_comps.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    bool trailing_separator = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
    if (default_ext && *default_ext && !given_comps.empty() && !trailing_separator) {
        std::string& last = given_comps.back();
        if (!last.empty() && last != "." && last != ".." && last.find('.') == std::string::npos) {
            std::string ext = *default_ext == '.' ? default_ext + 1 : default_ext;
            // The extension follows the letters of the name: with "dbf", "orders" becomes
            // "orders.dbf" and "ORDERS" becomes "ORDERS.DBF". A name without small letters, such
            // as "123", gets capitals.
            last += "." + (has_lower(last) ? ascii_lower(ext) : dos_upper(ext));
        }
    }

    bool missing = false;
    for (const std::string& c : given_comps) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // `host` holds only what lies below the root, so an empty list means the root is
            // reached and ".." has no effect.
            if (!host.empty()) host.pop_back();
            continue;
        }
        std::string spelled = c;
        if (!missing) {
            std::string m = match_in_directory(join_host(root, host, host.size()), c);
            // Nothing can be found below a component that isn't there, so from here on the names
            // are kept as given and no directory is searched.
            if (m.empty()) missing = true;
            else spelled = m;
        }
        host.push_back(spelled);
    }
    out.host = join_host(root, host, host.size());
    out.dos = dos_text(drive, host);
    return out;
}

}  // namespace

std::string host_entry_for(const std::string& host_dir, const std::string& name) {
    std::string m = match_in_directory(host_dir, name);
    // A name without an entry is kept as given, which gives the path a new file would get.
    return join_host(host_dir, {m.empty() ? name : m}, 1);
}

std::string dos_form_of(const std::string& host_path) {
    Located l = locate(host_path);
    return dos_text(l.drive, l.comps);
}

std::string dos_current_directory() { return dos_form_of(working_directory()); }

// A bare "D:" changes to the drive and its remembered directory; any other name is resolved like a
// file name. The table is changed only after chdir has succeeded, so a failure leaves drives and
// directories as they were.
bool dos_change_directory(const char* given) {
    std::string name = normalise_file_name(given);
    if (name.empty()) return false;
    DriveTable& t = drives();
    Located cwd = locate(working_directory());
    std::string target;
    int drive = cwd.drive;
    if (name.size() == 2 && name[1] == ':' && drive_index(name[0]) >= 0) {
        drive = drive_index(name[0]);
        if (drive == cwd.drive) return true;
        if (t.root[drive].empty()) return false;
        // A drive without a remembered directory is entered at its root.
        target = t.dir[drive].empty() ? t.root[drive] : t.dir[drive];
    } else {
        if (name.size() >= 2 && name[1] == ':' && drive_index(name[0]) >= 0) drive = drive_index(name[0]);
        DosName d = resolve_file_name(name.c_str());
        if (!d.valid()) return false;
        target = d.host;
    }
    struct stat st;
    // This also turns away device names, which resolve with an empty host path.
    if (stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::string before = working_directory();
    if (chdir(target.c_str()) != 0) return false;
    // The directory left is remembered first and the entry of the new drive cleared after it. The
    // order matters when both are the same drive: its entry must end up empty, because the host's
    // working directory now stands for it.
    t.dir[cwd.drive] = before;
    t.current = drive;
    t.dir[drive].clear();
    return true;
}

bool map_drive(char letter, const std::string& host_root) {
    int d = drive_index(letter);
    if (d < 0 || host_root.empty() || host_root[0] != '/') return false;
    char buf[PATH_MAX];
    // The links in the root are resolved because getcwd gives paths without them, and locate
    // compares the two by component. A root that can't be resolved, such as one that doesn't exist
    // yet, is used as given.
    std::string root = realpath(host_root.c_str(), buf) ? std::string(buf) : host_root;
    std::vector<std::string> parts = split_host(root);
    DriveTable& t = drives();
    t.root[d] = join_host("/", parts, parts.size());
    t.explicit_map[d] = true;
    // The remembered directory belonged to the old root and may lie outside the new one.
    t.dir[d].clear();
    return true;
}

// Also forgets the remembered directories and the drive last chosen; C: is back at the host root.
// The host's working directory stays where it is.
void clear_drive_map() { drives() = DriveTable{}; }

// Empty both for a character that is no letter and for a drive without a root.
std::string drive_root(char letter) {
    int d = drive_index(letter);
    return d < 0 ? std::string() : drives().root[d];
}

// Tells a C: set by map_drive from the one that is there from the start, which drive_root can't do
// when both are "/".
bool drive_mapped_explicitly(char letter) {
    int d = drive_index(letter);
    return d >= 0 && drives().explicit_map[d];
}

}  // namespace kelp
