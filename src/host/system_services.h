// The Linux services behind host::System: the executable's path, memory, the system version,
// disk space, clocks, and starting commands through the shell.
#pragma once

#include <cstdint>
#include <string>

#include "host/system.h"

namespace kelp::host {

std::string executable_path();
uint32_t available_memory_kb();            // capped at kFreeMemoryCapKb
std::string system_version();              // "major.minor" of the running kernel
DiskSpace disk_space_of(const std::string& host_dir);
uint32_t monotonic_cs();
uint32_t wall_time_of_day_cs();
// The local date and time now.
LocalTime local_time_now();
// Sets the system clock (CLOCK_REALTIME) to a local date and time; false when the fields are not
// a real date and time (years 1970 to 9999) or the system refuses.
bool set_system_clock(const LocalTime& t);
// Starts `/bin/sh -c command`. Detached: returns the child's pid (>0) without waiting.
// Waited: *exit_code receives its status. Returns 0 and fills *error on failure.
uint32_t run_shell(const std::string& command, bool wait, int* exit_code, std::string* error);

}  // namespace kelp::host
