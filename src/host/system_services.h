// The Linux services behind host::System: the executable's path, memory, the system version,
// disk space, clocks, and starting programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// Starts a program with posix_spawnp (System::launch); the pid, or 0 with *error_number set.
// Detached children that ended are reaped at every start.
uint32_t start_program(const std::vector<std::string>& words, bool detached, int* error_number);
// System::wait_child: waitpid, with a wait for the child's end up to timeout_cs through its
// process file descriptor (a sleep in short steps where there is none).
System::ChildState wait_for_child(uint32_t pid, uint32_t timeout_cs, int* exit_code);

}  // namespace kelp::host
