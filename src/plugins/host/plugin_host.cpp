#include "plugins/host/plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace qm::plugins {

namespace fs = std::filesystem;

namespace {

// Why someone other than root or the running user could have written what st describes;
// empty when nobody else could (its owner is one of the two, and neither its group nor others
// may write it).
std::string writableByAnother(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        return "is owned by user " + std::to_string(st.st_uid) +
               ", neither root nor the running user";
    }
    if (st.st_mode & S_IWOTH) return "is writable by others";
    if (st.st_mode & S_IWGRP) return "is writable by its group";
    return {};
}

}  // namespace

struct PluginHost::Loaded {
    PluginLibrary library;
    void* handle = nullptr;
    QmPluginRegistrar registrar{};
    PluginHost* host = nullptr;
    std::vector<std::string> channels;
    std::vector<std::pair<void*, QmPluginDestroyFn>> plugins;
};

const std::vector<PluginLibrary>& PluginHost::shippedLibraries() {
    static const std::vector<PluginLibrary> libraries = {
        {"ribbonjet_plugin", "RibbonjetPluginCApiRegisterWithRegistrar"},
        {"quayside_mac_plugin", "QuaysideMacPluginCApiRegisterWithRegistrar"},
        {"harbor_win_plugin", "HarborWinPluginCApiRegisterWithRegistrar"},
    };
    return libraries;
}

fs::path PluginHost::programLibraryFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (exe.parent_path() / ".." / "lib" / "quillmark_desk").lexically_normal();
}

PluginHost::PluginHost(fs::path folder, Log log)
    : folder_(std::move(folder)), log_(std::move(log)) {}

PluginHost::~PluginHost() {
    unloadAll();
}

int PluginHost::loadAll(const std::vector<PluginLibrary>& libraries) {
    int count = 0;
    for (const auto& library : libraries) count += load(library) ? 1 : 0;
    return count;
}

void PluginHost::refuse(const PluginLibrary& library, const std::string& why) {
    if (log_) log_(LogLevel::warning, "plug-in " + library.name + " not loaded: " + why);
}

void* PluginHost::openLibrary(const fs::path& libraryFolder, const std::string& name,
                              std::string& why) {
    std::error_code ec;
    const fs::path folder = fs::canonical(libraryFolder, ec);
    if (ec) {
        why = "no library folder " + libraryFolder.string();
        return nullptr;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        why = "cannot read the library folder " + folder.string();
        return nullptr;
    }
    // Whoever may write the folder may put any library there under the name.
    if (const std::string another = writableByAnother(st); !another.empty()) {
        why = "the library folder " + folder.string() + " " + another;
        return nullptr;
    }
    const fs::path file = folder / ("lib" + name + ".so");
    const fs::path real = fs::canonical(file, ec);
    if (ec) {
        why = "no file " + file.string();
        return nullptr;
    }
    // A link may not lead the name out of the folder, nor into a sub-folder.
    if (real.parent_path() != folder) {
        why = file.string() + " leads out of the library folder to " + real.string();
        return nullptr;
    }
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = real.string() + " is not a regular file";
        return nullptr;
    }
    if (const std::string another = writableByAnother(st); !another.empty()) {
        why = real.string() + " " + another;
        return nullptr;
    }
    // A full path: neither LD_LIBRARY_PATH nor the working folder is searched.
    void* handle = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        why = std::string("cannot open: ") + (reason ? reason : "unknown reason");
        return nullptr;
    }
    return handle;
}

bool PluginHost::load(const PluginLibrary& library) {
    std::string why;
    void* handle = openLibrary(folder_, library.name, why);
    if (!handle) {
        refuse(library, why);
        return false;
    }
    std::error_code ec;
    const fs::path folder = fs::canonical(folder_, ec);
    const fs::path real = folder / ("lib" + library.name + ".so");
    ::dlerror();
    auto* registerFn =
        reinterpret_cast<QmPluginRegisterFn>(::dlsym(handle, library.registerExport.c_str()));
    if (!registerFn) {
        ::dlclose(handle);
        refuse(library, "no function " + library.registerExport + " in " + real.string());
        return false;
    }
    static const QmPluginRegistrarApi api = {
        QM_PLUGIN_API_VERSION,
        &PluginHost::setMessageHandler,
        &PluginHost::addPlugin,
    };
    auto loaded = std::make_unique<Loaded>();
    loaded->library = library;
    loaded->handle = handle;
    loaded->host = this;
    loaded->registrar = QmPluginRegistrar{&api, loaded.get()};
    registerFn(&loaded->registrar);
    std::string channels;
    for (const auto& c : loaded->channels)
        channels += (channels.empty() ? "\"" : ", \"") + c + "\"";
    if (log_) {
        log_(LogLevel::info, "plug-in " + library.name + " registered channel " +
                                 (channels.empty() ? "(none)" : channels) + " from " +
                                 folder.string());
    }
    loaded_.push_back(std::move(loaded));
    return true;
}

void PluginHost::unloadAll() {
    while (!loaded_.empty()) {
        auto& loaded = *loaded_.back();
        // The handlers hold plain pointers to the plug-in objects: remove them first.
        for (const auto& channel : loaded.channels) messenger_.removeHandler(channel);
        for (auto it = loaded.plugins.rbegin(); it != loaded.plugins.rend(); ++it) {
            if (it->second) it->second(it->first);
            ++destroyed_;
        }
        ::dlclose(loaded.handle);
        if (log_) log_(LogLevel::info, "plug-in " + loaded.library.name + " unloaded");
        loaded_.pop_back();
    }
}

void PluginHost::setMessageHandler(QmPluginRegistrar* registrar, const char* channel,
                                   QmMessageHandler handler, void* userData) {
    if (!registrar || !channel) return;
    auto* loaded = static_cast<Loaded*>(registrar->host);
    const std::string name(channel);
    loaded->host->messenger_.setHandler(name, handler, userData);
    auto& mine = loaded->channels;
    std::erase(mine, name);
    if (handler) mine.push_back(name);
}

void PluginHost::addPlugin(QmPluginRegistrar* registrar, void* plugin, QmPluginDestroyFn destroy) {
    if (!registrar || !plugin) return;
    static_cast<Loaded*>(registrar->host)->plugins.emplace_back(plugin, destroy);
}

}  // namespace qm::plugins
