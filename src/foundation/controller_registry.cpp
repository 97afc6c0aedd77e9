/*
 * Holds the one registry, built on the first instance() call.
 */
#include "foundation/controller_registry.h"

namespace qm {

ControllerRegistry& ControllerRegistry::instance() {
    static ControllerRegistry r;
    return r;
}

}  // namespace qm
