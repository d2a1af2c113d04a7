/*
 * Keeps the process-wide pointer that ui() dereferences without a check, and swaps ports through
 * it.
 */
#include "base/ui_port.h"

#include <cstring>

#include "ui/platform/platform.h"

namespace kelp {

namespace {
UiPort g_without_ui;
}  // namespace

namespace ui_port_detail {
UiPort* g_installed = &g_without_ui;
}

UiPort* set_ui(UiPort* port) {
    UiPort* before = ui_port_detail::g_installed;
    // Null selects the base object, so the pointer is never null and the returned port can be
    // passed back to restore it.
    ui_port_detail::g_installed = port ? port : &g_without_ui;
    return before;
}

bool UiPort::error_box(const char* title, const char* text) {
    if (platform::has_host())
        platform::host().message_box(title, text, platform::MessageBoxKind::Ok, platform::MessageBoxIcon::Exclamation);
    return false;
}

// Counts bytes, not characters; null measures 0.
int UiPort::line_width(const char* text, int /*mode*/) { return text ? static_cast<int>(std::strlen(text)) : 0; }

}  // namespace kelp
