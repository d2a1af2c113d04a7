/*
 * Owns the process's one Platform; host() needs an earlier set_host(), which destroys any
 * predecessor.
 */
#include "ui/platform/platform.h"

namespace kelp::platform {

namespace {
std::unique_ptr<Platform> g_host;
}

Platform& host() { return *g_host; }
void set_host(std::unique_ptr<Platform> p) { g_host = std::move(p); }
bool has_host() { return g_host != nullptr; }

}  // namespace kelp::platform
