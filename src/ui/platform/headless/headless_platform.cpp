#include "ui/platform/headless/headless_platform.h"


#include "host/attention.h"
#include "host/diagnostics.h"

namespace kelp::platform {

HeadlessPlatform::HeadlessPlatform() = default;

bool HeadlessPlatform::pump(uint32_t max_sleep_cs) {
    if (queue_.empty()) {
        // Nothing to do: the virtual clock moves on by the time the caller was willing to wait.
        virtual_cs_ += max_sleep_cs;
        return false;
    }
    Event ev = queue_.front();
    queue_.pop_front();
    if (queue_.empty()) host::clear_attention(host::ATTN_EVENTS);
    ev.time_cs = virtual_cs_;
    if (proc_) proc_(ev);
    else default_handling(ev);
    return true;
}

void HeadlessPlatform::post(const Event& ev) {
    queue_.push_back(ev);
    host::raise_attention(host::ATTN_EVENTS);
}

void HeadlessPlatform::default_handling(const Event&) {}

WindowId HeadlessPlatform::create_window(const WindowDesc&) { return ++next_id_; }
void HeadlessPlatform::destroy_window(WindowId) {}

MessageBoxAnswer HeadlessPlatform::message_box(const std::string& title, const std::string& text, MessageBoxKind,
                                               MessageBoxIcon) {
    host::report(title + ": " + text);
    return MessageBoxAnswer::Ok;
}

HeadlessPlatform& use_headless() {
    auto owned = std::make_unique<HeadlessPlatform>();
    HeadlessPlatform& p = *owned;
    set_host(std::move(owned));
    host::set_system(std::make_unique<HeadlessSystem>(p));
    return p;
}

void stop_platform() {
    host::set_system(nullptr);
    set_host(nullptr);
    host::clear_attention(host::ATTN_EVENTS);
}

}  // namespace kelp::platform
