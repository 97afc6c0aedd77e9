#pragma once
// Loads the plug-in libraries that ship in the program's own library folder and keeps them
// until it is destroyed. A library is opened only from that folder, by its fixed name, and only
// when no other user could have written it or put it there: the folder is reached from the root
// one folder at a time through open handles that follow no link, and the folder, the file and
// every folder above belong to root or the running user and are writable neither by their group
// nor by others. A sticky folder of root or the running user (as /tmp) may lie above all the
// same. The file loaded is the one whose handle was checked. A missing or refused library is
// logged with the reason and the rest go on. Uses nothing of the program: lines go to the log
// function it is given.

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
    // Optional, set by tests alone: called with the library folder after the folder and the
    // file are checked and before the file is loaded, to change them there as another user
    // could. Null (the program's case) calls nothing.
    static void setBetweenCheckAndLoad(std::function<void(const std::filesystem::path&)> hook);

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
