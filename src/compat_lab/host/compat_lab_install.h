#pragma once
// Puts the lab into the running program: its host configuration (cloud, identity, toasts,
// opening a record in an editor tab) and the debug panel's action that opens its first page.

namespace qm::compat_lab {

void installCompatLab();

}  // namespace qm::compat_lab
