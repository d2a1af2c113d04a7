// Choosing the window system's backend: the terminal when standard input and output are both
// terminals, else headless; --headless, KELP_HEADLESS=1, a key script or a screen file choose
// headless.
#pragma once

#include <string>

namespace kelp::platform {

struct BackendOptions {
    bool headless = false;
    std::string keys_file;     // --keys: the key script
    std::string screen_file;   // --screen: where snapshots go
};

// Installs the backend and its host services; false with a message when a file named cannot
// be used (an unreadable key script or one with a line it does not know, a screen file that
// cannot be written) or the terminal cannot be set up.
bool start_platform(const BackendOptions& options, std::string* error);
// Whether the options (and the environment, and standard input and output) ask for headless.
bool wants_headless(const BackendOptions& options);
// Ends the backend's run (a headless one finishes its script, the terminal is given back as it
// was) and takes it and its host services away again.
void stop_platform();

}  // namespace kelp::platform
