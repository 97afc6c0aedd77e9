/*
 * Asks for the current configuration on each call, keeps no copy, and hands out a reference into
 * the installed one.
 */
#include "compat_lab/host/compat_lab_host.h"

#include <stdexcept>

#include "compat_lab/host/compat_lab_cloud.h"

namespace qm::compat_lab {

const PcTemplateCompatConfig& labConfig() {
    const auto& installed = PcTemplateCompatConfig::current();
    if (!installed)
        throw std::logic_error("TemplateCompatDebug 尚未 configure；请在宿主启动早期注入配置");
    return *installed;
}

}  // namespace qm::compat_lab
