#pragma once
// Puts the lab into the running program: its hooks in the host configuration (cloud, toasts,
// opening a record in an editor tab) and the debug panel's action that opens its first page.

namespace qm::core {
class NetworkService;
}

namespace qm::compat_lab {

// net: the cloud client the lab uploads and deletes through; none: the program's own.
void installCompatLab(core::NetworkService* net = nullptr);

}  // namespace qm::compat_lab
