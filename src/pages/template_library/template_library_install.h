#pragma once
// Puts the library's three pages into the home screen's "Local Label", "Cloud Label" and
// "Shared Label" entries, and tells the lists when templates or the user change.

namespace qm::core {
class MainTabBloc;
class UserBloc;
}  // namespace qm::core

namespace qm::library {

void installTemplateLibraryPages();
// A closed label tab, or a tab whose template record changed (a save), reloads every list; a
// new user reloads them from page 1.
void attachTemplateLibraryRefresh(core::UserBloc& users, core::MainTabBloc& tabs);

}  // namespace qm::library
