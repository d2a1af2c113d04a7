#include "ui/platform/headless/headless_platform.h"

#include <cstdio>

#include "host/system_services.h"

namespace kelp::platform {

HeadlessPlatform::HeadlessPlatform() = default;

std::string HeadlessPlatform::program_path() const { return executable_path(); }
uint32_t HeadlessPlatform::free_memory_kb() const { return available_memory_kb(); }
std::string HeadlessPlatform::os_version() const { return system_version(); }
DiskSpace HeadlessPlatform::disk_space(const std::string& host_dir) const { return disk_space_of(host_dir); }
uint32_t HeadlessPlatform::time_of_day_cs() { return wall_time_of_day_cs(); }

bool HeadlessPlatform::pump(uint32_t max_sleep_cs) {
    if (queue_.empty()) {
        // Nothing to do: the virtual clock moves on by the time the caller was willing to wait.
        virtual_cs_ += max_sleep_cs;
        return false;
    }
    Event ev = queue_.front();
    queue_.pop_front();
    ev.time_cs = virtual_cs_;
    if (proc_) proc_(ev);
    else default_handling(ev);
    return true;
}

void HeadlessPlatform::post(const Event& ev) { queue_.push_back(ev); }

void HeadlessPlatform::default_handling(const Event&) {}

WindowId HeadlessPlatform::create_window(const WindowDesc&) { return ++next_id_; }
void HeadlessPlatform::destroy_window(WindowId) {}

MessageBoxAnswer HeadlessPlatform::message_box(const std::string& title, const std::string& text, MessageBoxKind,
                                               MessageBoxIcon) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    return MessageBoxAnswer::Ok;
}

uint32_t HeadlessPlatform::launch(const std::string& command, bool wait_for_exit, std::string* error) {
    int code = 0;
    uint32_t id = run_shell(command, wait_for_exit, &code, error);
    if (id && wait_for_exit) {
        Event ev;
        ev.kind = EventKind::ChildExit;
        ev.child = id;
        ev.exit_code = code;
        post(ev);
    }
    return id;
}

DeviceStatus HeadlessPlatform::device_write(const std::string&, const char*, size_t) { return DeviceStatus::Error; }

}  // namespace kelp::platform
