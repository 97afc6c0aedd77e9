#include "compat_lab/host/compat_lab_host.h"

#include <optional>
#include <stdexcept>

namespace qm::compat_lab {

namespace {

std::optional<LabHost>& state() {
    static std::optional<LabHost> host;
    return host;
}

}  // namespace

void configureLab(LabHost host) {
    state() = std::move(host);
}

const LabHost& labHost() {
    if (!state())
        throw std::logic_error("TemplateCompatDebug 尚未 configure；请在宿主启动早期注入配置");
    return *state();
}

bool labConfigured() {
    return state().has_value();
}

void resetLab() {
    state().reset();
}

}  // namespace qm::compat_lab
