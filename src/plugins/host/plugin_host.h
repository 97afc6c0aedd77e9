#pragma once
// Loads the plug-in libraries that ship in the program's own library folder and keeps them
// until it is destroyed. A library is opened only from that folder, by its fixed name, after
// its real path is checked to lie there and no other user could have written it: the file
// and the folder belong to root or the running user, and neither is writable by its group or
// by others. A missing or refused library is logged with the reason and the rest go on. Uses
// nothing of the program: lines go to the log function it is given.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/host/messenger.h"

namespace qm::plugins {

struct PluginLibrary {
    std::string name;            // "ribbonjet_plugin", opened as "libribbonjet_plugin.so"
    std::string registerExport;  // the registration function's name
};

class PluginHost {
public:
    enum class LogLevel { info, warning };
    using Log = std::function<void(LogLevel, const std::string&)>;

    // The three platform-version plug-ins.
    static const std::vector<PluginLibrary>& shippedLibraries();
    // "../lib/quillmark_desk" from the running executable's folder, in the build tree and
    // after installation alike.
    static std::filesystem::path programLibraryFolder();
    // Opens "lib<name>.so" from folder with the checks above (RTLD_NOW | RTLD_LOCAL); null with
    // the reason in why when it is missing or refused. Other modules of the program that load
    // on first use go through here too.
    static void* openLibrary(const std::filesystem::path& folder, const std::string& name,
                             std::string& why);

    PluginHost(std::filesystem::path folder, Log log);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads each library; returns how many registered.
    int loadAll(const std::vector<PluginLibrary>& libraries = shippedLibraries());
    bool load(const PluginLibrary& library);
    // Removes each library's handlers, destroys its plug-in objects, then unloads it; in the
    // reverse order of loading. The destructor does the same.
    void unloadAll();

    const Messenger& messenger() const { return messenger_; }
    const std::filesystem::path& folder() const { return folder_; }
    int destroyedPlugins() const { return destroyed_; }

private:
    struct Loaded;
    std::filesystem::path folder_;
    Log log_;
    Messenger messenger_;
    std::vector<std::unique_ptr<Loaded>> loaded_;
    int destroyed_ = 0;

    static void setMessageHandler(QmPluginRegistrar* registrar, const char* channel,
                                  QmMessageHandler handler, void* userData);
    static void addPlugin(QmPluginRegistrar* registrar, void* plugin, QmPluginDestroyFn destroy);
    void refuse(const PluginLibrary& library, const std::string& why);
};

}  // namespace qm::plugins
