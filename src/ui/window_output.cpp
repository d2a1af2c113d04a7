/*
 * Forwards text and line ends through one process-wide pair of function pointers, dropping null or
 * empty text before the call.
 */
#include "ui/window_output.h"

namespace kelp {

WindowOutputHooks& window_output_hooks() {
    static WindowOutputHooks hooks;
    return hooks;
}

void window_write(const char* text) {
    if (text && *text && window_output_hooks().write_text) window_output_hooks().write_text(text);
}

void window_new_line() {
    if (window_output_hooks().new_line) window_output_hooks().new_line();
}

}  // namespace kelp
