/*
 * Connects the virtual System interface to the real machine: each method defined here hands its
 * arguments to a free function and returns the answer. Callers reach the current object through
 * system(), so a subclass given to set_system() takes over without any change on their side.
 */
#include "host/system.h"

#include "host/print_programs.h"
#include "host/system_services.h"

namespace kelp::host {

std::string System::program_path() const { return executable_path(); }
uint32_t System::free_memory_kb() const { return available_memory_kb(); }
std::string System::os_version() const { return system_version(); }
DiskSpace System::disk_space(const std::string& host_dir) const { return disk_space_of(host_dir); }
uint32_t System::clock_cs() { return monotonic_cs(); }
uint32_t System::time_of_day_cs() { return wall_time_of_day_cs(); }
bool System::set_local_time(const LocalTime& t) { return set_system_clock(t); }
uint32_t System::launch(const std::vector<std::string>& words, bool detached, int* error_number) {
    return start_program(words, detached, error_number);
}
System::ChildState System::wait_child(uint32_t id, uint32_t timeout_cs, int* exit_code) {
    return wait_for_child(id, timeout_cs, exit_code);
}
std::vector<std::string> System::printers() const { return lpstat_destinations(); }
std::string System::default_printer() const { return lpstat_default_destination(); }
int System::printer_page_lines(const std::string& printer) const { return lp_page_lines(printer); }
bool System::print_job(const std::string& printer, const std::string& title, const std::string& bytes,
                       std::string* error) {
    return lp_print(printer, title, bytes, error);
}
DeviceStatus System::device_write(const std::string& path, const char* bytes, size_t n, std::string* error,
                                  size_t* written) {
    // The real device gives only Ok or Error; the other states are left to subclasses.
    return write_device_file(path, bytes, n, error, written) ? DeviceStatus::Ok : DeviceStatus::Error;
}

namespace {
std::unique_ptr<System>& installed() {
    // Made at the first call, so it is ready even for code that runs during static initialization.
    static std::unique_ptr<System> s = std::make_unique<System>();
    return s;
}
}  // namespace

System& system() { return *installed(); }
// The old object is destroyed here, so a reference kept from an earlier system() call must not be
// used afterwards.
void set_system(std::unique_ptr<System> s) { installed() = s ? std::move(s) : std::make_unique<System>(); }

}  // namespace kelp::host
