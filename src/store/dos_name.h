// DOS-form file names and the host paths they stand for.
//
// Programs name files the DOS way: an optional drive letter, "\" or "/" between components,
// any letter case. The canonical form of a name ("C:\DATA\CUST.DBF": drive, backslashes, upper
// case) is what programs see and what identifies a file; the host path is where the file lives
// on Linux. Drive C: is the host root unless the configuration maps it; other drives exist only
// when mapped.
//
// Resolving a name walks its components against the disk: an exact match wins, otherwise the
// first entry (in byte order) that equals the component without regard to case; a component
// that does not exist keeps the spelling the program gave, so a new file is created as written.
// The current directory of the current drive is the process's working directory; the other
// drives remember theirs.
#pragma once

#include <cstdint>
#include <string>

namespace kelp {

// Longest name a program may give (longer names are cut).
constexpr size_t kMaxGivenName = 80;

// The DOS devices. A name whose last component is a device's name, with or without an extension
// or a colon ("CON", "C:\TMP\NUL.TXT", "PRN:"), names the device wherever it points: its
// canonical form is the device's name and it has no host path.
enum class DosDevice : uint8_t {
    None,
    Console,   // CON
    Null,      // NUL
    Printer,   // PRN, LPT1 .. LPT9
    Serial,    // AUX, COM1 .. COM9
};

struct DosName {
    std::string dos;    // canonical DOS form: "C:\HOME\USER\DATA.TXT"; a drive root ends in "\"
    std::string host;   // host path: "/home/user/data.txt" (never upper-cased)
    DosDevice device = DosDevice::None;
    bool valid() const { return !dos.empty(); }
};

// The first step of every name a program gives: at most 80 characters, ended at the first space
// or NUL, "[" "]" and byte 0xFF dropped, a leading "-X-" made the drive "X:".
std::string normalise_file_name(const char* given);

// Normalises and resolves a name. With a default extension ("klp", without the dot), a last
// component without "." gets it (in lower case when that component has a lower-case letter,
// else in upper case). An empty name, or a drive that is not mapped, gives an invalid DosName.
DosName resolve_file_name(const char* given, const char* default_ext = nullptr);
// The same for a name taken whole, as the shell passed it (the program named on the command
// line): it neither ends at a space nor is cut at 80 characters, and names no device (a program
// may be called con.k on Linux).
DosName resolve_whole_name(const std::string& given, const char* default_ext = nullptr);

// The canonical form of a host path (absolute, or relative to the working directory). A path
// under no drive root (only possible when C: is mapped elsewhere) is shown on drive C:.
std::string dos_form_of(const std::string& host_path);

// The current directory in DOS form ("C:\HOME\USER\WORK").
std::string dos_current_directory();

// The host path of the entry of a host directory that stands for `name` (exact first, then
// without regard to case), or the directory joined with `name` as given.
std::string host_entry_for(const std::string& host_dir, const std::string& name);

// Changes the current drive and directory, as File:Chdir does: "D:" selects a drive (its
// remembered directory), "D:\DIR", "\DIR", "DIR", ".." change the directory. False when the
// drive is not mapped or the directory does not exist (nothing changes then).
bool dos_change_directory(const char* given);

// Drive mapping (the configuration's "Drive" command). A drive root is an absolute host
// directory; mapping C: replaces the host root.
bool map_drive(char letter, const std::string& host_root);
void clear_drive_map();
// The host root of a drive letter ("" when the drive is not mapped; C: is "/" by default).
std::string drive_root(char letter);
// Whether a drive was mapped explicitly (to write the configuration back).
bool drive_mapped_explicitly(char letter);

// ASCII upper-casing, as the canonical form uses it.
std::string dos_upper(std::string text);

}  // namespace kelp
