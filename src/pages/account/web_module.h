#pragma once
// Opens the web view module (libquillmark_web.so) the first time a web page needs a view and
// keeps it open for the rest of the run: the engine cannot be unloaded. The module is looked
// for only in the program's own library folder, with the plug-in host's checks.

#include <QString>
#include <filesystem>
#include <memory>

#include "pages/account/web_surface.h"

namespace qm::pages::web_module {

// A new view; null, with the reason in why, when the module cannot be opened.
std::unique_ptr<WebSurface> create(const WebSurfaceSetup& setup, QWidget* parent, QString* why);
// Whether the module has been opened in this run.
bool isOpen();
// The folder searched; the program's library folder unless a test named another.
void setFolder(std::filesystem::path folder);

}  // namespace qm::pages::web_module
