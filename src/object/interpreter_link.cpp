/*
 * Holds one shared copy of the hooks; linking again replaces every entry.
 */
#include "object/interpreter_link.h"

namespace kelp {

namespace {
InterpreterLink g_link;
}

void link_interpreter(const InterpreterLink& link) { g_link = link; }
const InterpreterLink& interpreter_link() { return g_link; }

}  // namespace kelp
