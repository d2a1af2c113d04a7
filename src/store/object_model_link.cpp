/*
 * Keeps one process-wide copy of the link; linking again replaces both entries.
 */
#include "store/object_model_link.h"

namespace kelp {

namespace {
ObjectModelLink g_link;
}

void link_object_model(const ObjectModelLink& link) { g_link = link; }
const ObjectModelLink& object_model_link() { return g_link; }

}  // namespace kelp
