#include "ui/platform/platform.h"

#include <cstdio>

#include "host/system_services.h"

namespace kelp::platform {

namespace {
std::unique_ptr<Platform> g_host;
}

bool Platform::set_local_time(const LocalTime& t) { return set_system_clock(t); }

Platform& host() { return *g_host; }
void set_host(std::unique_ptr<Platform> p) { g_host = std::move(p); }
bool has_host() { return g_host != nullptr; }

}  // namespace kelp::platform
