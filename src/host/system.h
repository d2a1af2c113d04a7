// Operating-system services: the executable's path, free memory, the system version, disk
// space, the clocks, starting programs, printers and devices, and the tone. Everything below
// the window system asks the host through system(); tests and the headless backend install
// their own (a virtual clock, a recorded tone) with set_system().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelp::host {

struct DiskSpace {
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
    bool ok = false;
};

// A local calendar date and clock time (month 1..12, day 1..31, hour 0..23).
struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

enum class DeviceStatus : uint8_t { Ok, TimedOut, OutOfPaper, Error };

// Free memory as the host reports it, capped so 16-bit kilobyte figures hold.
constexpr uint32_t kFreeMemoryCapKb = 65535;

// The services of the machine the interpreter runs on. The base class is the real one (Linux);
// each service may be replaced by a subclass.
class System {
public:
    virtual ~System() = default;

    virtual std::string program_path() const;              // full path of the executable
    virtual uint32_t free_memory_kb() const;               // capped at kFreeMemoryCapKb
    virtual std::string os_version() const;                // "major.minor"
    virtual DiskSpace disk_space(const std::string& host_dir) const;

    virtual uint32_t clock_cs();                           // monotonic centiseconds
    virtual uint32_t time_of_day_cs();                     // centiseconds since midnight
    // Sets the system clock to a local date and time (hundredths 0). False when it is not a real
    // date and time or the system refuses (setting the clock needs privileges).
    virtual bool set_local_time(const LocalTime& t);

    // Starts `/bin/sh -c command`. Detached: returns the child's id (>0) without waiting.
    // Waited: *exit_code receives its status. Returns 0 and fills *error on failure.
    virtual uint32_t launch(const std::string& command, bool wait, int* exit_code, std::string* error);

    // The print system: its destinations (`lpstat -e`), its default one (`lpstat -d`, "" for
    // none), a printer's lines per page when it gives them (0: not given), and a job of bytes
    // for a printer ("": the default one) titled `title`; false with *error when it failed.
    virtual std::vector<std::string> printers() const;
    virtual std::string default_printer() const;
    virtual int printer_page_lines(const std::string& printer) const;
    virtual bool print_job(const std::string& printer, const std::string& title, const std::string& bytes,
                           std::string* error);
    // Bytes for a device file (or a plain file standing in for one): Ok when all were taken;
    // otherwise Error with *error and the count taken in *written.
    virtual DeviceStatus device_write(const std::string& path, const char* bytes, size_t n, std::string* error,
                                      size_t* written);

    // A tone of a frequency for a time; the real machine has no speaker to drive: nothing.
    virtual void tone(int /*frequency_hz*/, int /*duration_cs*/) {}
};

// The services of this process: the real ones until set_system() installs others.
System& system();
// Installs `s` (none: the real services again).
void set_system(std::unique_ptr<System> s);

}  // namespace kelp::host
