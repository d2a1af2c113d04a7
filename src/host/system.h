// Operating-system services: the executable's path, free memory, the system version, disk
// space, the clocks, starting programs, printers and devices, and the tone. Everything below
// the window system asks the host through system(); tests and the headless backend install
// their own (a virtual clock, a recorded tone) with set_system().
#pragma once

#include <signal.h>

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

    // Starts a program: words[0] is looked up on PATH and gets the words as its argument vector
    // (no shell sees them). Detached: a session of its own, standard input and output on the
    // null device, never waited for (it is reaped later). Otherwise it shares this process's
    // terminal and standard streams, with the interrupt and quit signals at their defaults, and
    // is waited for with wait_child. Returns the child's id (> 0), or 0 with *error_number the
    // errno of the failure.
    virtual uint32_t launch(const std::vector<std::string>& words, bool detached, int* error_number);
    // Waits up to timeout_cs (real time, 0: only a look) for a child started without detaching
    // to end. Running: it still runs; Exited: *exit_code is its exit status; Signalled: a
    // signal ended it; Gone: no such child.
    enum class ChildState : uint8_t { Running, Exited, Signalled, Gone };
    virtual ChildState wait_child(uint32_t id, uint32_t timeout_cs, int* exit_code);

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

// The words of a command line as a program receives them: split at spaces and tabs, a part in
// double quotes kept together (without its quotes).
std::vector<std::string> command_words(const std::string& command);

// While one lives, this process ignores the interrupt and quit signals that keys typed at the
// terminal send to its whole foreground group: while a foreground child runs they are the
// child's. The earlier handling comes back at its end.
class InterruptsToChild {
public:
    InterruptsToChild();
    ~InterruptsToChild();
    InterruptsToChild(const InterruptsToChild&) = delete;
    InterruptsToChild& operator=(const InterruptsToChild&) = delete;

private:
    struct sigaction interrupt_ {};
    struct sigaction quit_ {};
};

// The services of this process: the real ones until set_system() installs others.
System& system();
// Installs `s` (none: the real services again).
void set_system(std::unique_ptr<System> s);

}  // namespace kelp::host
