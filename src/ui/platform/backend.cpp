/*
 * Starts and stops the window-system backend for a run. Starting first decides between terminal
 * and headless; the headless path parses the key script before it installs anything, so a bad
 * script leaves no backend behind. The screen file can be set only on an installed headless
 * platform, so a failure there is undone through the same function that ends a normal run.
 */
#include "ui/platform/backend.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/attention.h"
#include "host/system.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/terminal/terminal_platform.h"

namespace kelp::platform {

bool wants_headless(const BackendOptions& o) {
    if (o.headless || !o.keys_file.empty() || !o.screen_file.empty()) return true;
    const char* env = std::getenv("KELP_HEADLESS");
    if (env && std::strcmp(env, "1") == 0) return true;
    return !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO);
}

bool start_platform(const BackendOptions& o, std::string* error) {
    if (!wants_headless(o)) {
        if (use_terminal(error)) return true;
        return false;
    }
    std::vector<ScriptEntry> script;
    if (!o.keys_file.empty()) {
        std::ifstream in(o.keys_file, std::ios::binary);
        if (!in) {
            *error = "cannot read the key script " + o.keys_file;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!parse_key_script(text.str(), &script, &why)) {
            *error = o.keys_file + ": " + why;
            return false;
        }
    }
    HeadlessPlatform& p = use_headless();
    p.set_script(std::move(script));
    if (!o.screen_file.empty() && !p.set_screen_file(o.screen_file)) {
        *error = "cannot write the screen file " + o.screen_file;
        stop_platform();
        return false;
    }
    return true;
}

void stop_platform() {
    // finish() has to run while the host is still installed, since the pointer comes from host().
    // Any other backend fails the cast and skips this step.
    if (has_host())
        if (auto* h = dynamic_cast<HeadlessPlatform*>(&host())) h->finish();
    host::set_system(nullptr);
    set_host(nullptr);
    host::clear_attention(host::ATTN_EVENTS);
}

}  // namespace kelp::platform
