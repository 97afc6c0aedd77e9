#pragma once
// The lab reads the program's host configuration (identity, policies, lists and the hooks the lab
// put in at start-up) through this accessor.

#include "debug/pc_template_compat_config.h"

namespace qm::compat_lab {

using debug::PcTemplateCompatConfig;

// The installed configuration; throws std::logic_error when none was installed.
const PcTemplateCompatConfig& labConfig();

}  // namespace qm::compat_lab
