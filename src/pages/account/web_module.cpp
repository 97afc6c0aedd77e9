/*
 * Loads the web library on demand and makes surfaces through the function looked up in it. That
 * pointer is kept for the life of the process, while a failed opening keeps nothing, so the next
 * request tries again.
 */
#include "pages/account/web_module.h"

#include <dlfcn.h>

#include <optional>

#include "foundation/app_logger.h"
#include "plugins/host/plugin_host.h"

namespace qm::pages::web_module {

namespace {

struct ModuleState {
    std::optional<std::filesystem::path> folder;
    QmWebSurfaceCreateFn create = nullptr;
};

ModuleState& moduleState() {
    static ModuleState s;
    return s;
}

QmWebSurfaceCreateFn openModule(QString* why) {
    auto& s = moduleState();
    if (s.create) return s.create;
    const auto folder = s.folder.value_or(plugins::PluginHost::programLibraryFolder());
    std::string reason;
    void* handle = plugins::PluginHost::openLibrary(folder, "quillmark_web", reason);
    if (!handle) {
        if (why) *why = QString::fromStdString(reason);
        return nullptr;
    }
    auto* fn = reinterpret_cast<QmWebSurfaceCreateFn>(::dlsym(handle, "QmWebSurfaceCreate"));
    if (!fn) {
        ::dlclose(handle);
        if (why) *why = QStringLiteral("no QmWebSurfaceCreate in the web module");
        return nullptr;
    }
    AppLogger::info(
        QStringLiteral("web module opened from %1").arg(QString::fromStdString(folder.string())));
    // Set only once both the library and its function were found. The handle is left open on
    // purpose of this pointer, which leads into the library's code.
    s.create = fn;
    return fn;
}

}  // namespace

std::unique_ptr<WebSurface> create(const WebSurfaceSetup& setup, QWidget* parent, QString* why) {
    auto fn = openModule(why);
    if (!fn) return nullptr;
    std::unique_ptr<WebSurface> surface(fn(kWebSurfaceVersion, &setup, parent));
    // The setup passed is never null, so a null surface means the version was refused; the library
    // stays open and isOpen() stays true.
    if (!surface && why) *why = QStringLiteral("the web module is of another version");
    return surface;
}

bool isOpen() {
    return moduleState().create != nullptr;
}

// Takes effect only before the first successful opening, as openModule() then returns the kept
// function without looking at the folder.
void setFolder(std::filesystem::path folder) {
    moduleState().folder = std::move(folder);
}

}  // namespace qm::pages::web_module
