#pragma once
// Puts the main window's screens into the shared openers: label tabs for new labels, the
// editor screen of a tab, the shortcuts sheet.

namespace qm::pages {

// Fills only what is not installed yet.
void installMainTabContents();

}  // namespace qm::pages
