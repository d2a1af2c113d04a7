// The INI file: read at start-up and by Kelp:Ini, written with the defaults when missing.
//
// The file is the executable's path with the extension ".ini", else the same name in the
// working directory; the host option --ini names another. A missing file is written into the
// executable's directory when that is writable, else into the working directory, and read
// back. After reading, multi-user mode needs byte-range locks in the swap file's directory,
// and without multi-user mode no other interpreter may run beside the same swap file.
//
// Lines are "command=value"; the command is the first four letters, case ignored. Besides the
// switches, settings and colour schemes, "Drive=D:/srv/data" maps a DOS drive letter to a host
// directory (written back only when set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/builtins.h"
#include "base/config.h"

namespace kelp {

// --ini FILE: the only file read (and written when missing). Empty: the usual places.
void set_ini_file_override(const std::string& host_path);

// The host paths read, in order: the override alone, or the executable's name with ".ini"
// and the same file name in the working directory.
std::vector<std::string> ini_file_candidates();

// Reads the configuration (start-up and Kelp:Ini). Errors go to the error routine; the ones
// of the file and the start-up checks are fatal.
void read_configuration();
// Frees the configuration buffers and lets go of the instance lock (shutdown).
void free_configuration();

// One line of the file.
void parse_ini_line(const char* line);
// A colour description ("Light Cyan/Bright White") as an attribute byte, and back.
uint8_t parse_colour(const char* description);
std::string colour_description(uint8_t attribute);

// Writes the default file (error 10157 when it cannot be written). True when written.
bool write_default_configuration(const std::string& host_path);

// The directory (host) where the swap file lives: the RAM-disk path, else the working one.
std::string swap_directory();

// Kelp:Ini: reads the file again; the true value.
Value* kelp_ini(Value* const* args);
extern const BuiltinEntry kIniBuiltins[];

}  // namespace kelp
