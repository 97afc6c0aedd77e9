#include "plugins/host/plugin_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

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

// The same for a folder above the library folder, but for one rule: a sticky folder of root or
// the running user (as /tmp) may be writable by anyone. Nobody else may then move or remove
// what lies in it, and what lies below on the way is checked on its own: it must belong to
// root or the running user and be writable by nobody else.
std::string parentWritableByAnother(const struct stat& st) {
    if ((st.st_mode & S_ISVTX) && (st.st_uid == 0 || st.st_uid == ::geteuid())) return {};
    return writableByAnother(st);
}

// An open handle, closed with its owner.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) ::close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string procName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool loadedUnder(const std::string& name) {
    struct Search {
        const std::string& name;
        bool found = false;
    } search{name};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && s->name == info->dlpi_name) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

std::function<void(const std::filesystem::path&)>& betweenCheckAndLoad() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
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

void PluginHost::setBetweenCheckAndLoad(std::function<void(const fs::path&)> hook) {
    betweenCheckAndLoad() = std::move(hook);
}

void* PluginHost::openLibrary(const fs::path& libraryFolder, const std::string& name,
                              std::string& why) {
    std::error_code ec;
    // Links on the way are resolved once here; the walk below follows none, so a link put in
    // later stops it instead of leading it elsewhere.
    const fs::path folder = fs::canonical(libraryFolder, ec);
    if (ec) {
        why = "no library folder " + libraryFolder.string();
        return nullptr;
    }
    Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    fs::path walked = "/";
    const fs::path below = folder.relative_path();
    for (auto part = below.begin();; ++part) {
        struct stat st {};
        if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = "the library folder " + folder.string() + " changed while it was checked (at " +
                  walked.string() + ")";
            return nullptr;
        }
        const bool last = part == below.end();
        if (last) {
            // Whoever may write the folder may put any library there under the name.
            if (const std::string another = writableByAnother(st); !another.empty()) {
                why = "the library folder " + folder.string() + " " + another;
                return nullptr;
            }
            break;
        }
        // Whoever may write a folder above may move the library folder away and put another
        // in its place.
        if (const std::string another = parentWritableByAnother(st); !another.empty()) {
            why = "the folder " + walked.string() + " above the library folder " + folder.string() +
                  " " + another;
            return nullptr;
        }
        dir = Fd(::openat(dir.fd, part->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        walked /= *part;
    }

    // A link may lead the name to another file of the same folder (libx.so -> libx.so.1), never
    // out of it nor into a sub-folder.
    const std::string named = "lib" + name + ".so";
    std::string entry = named;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::fstatat(dir.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            why = "no file " + (folder / named).string();
            return nullptr;
        }
        if (!S_ISLNK(st.st_mode)) break;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(dir.fd, entry.c_str(), target.data(), target.size());
        if (n <= 0 || hops == 8) {
            why = (folder / named).string() + " is a link that cannot be followed";
            return nullptr;
        }
        target.resize(static_cast<size_t>(n));
        if (target.find('/') != std::string::npos || target == "." || target == "..") {
            why = (folder / named).string() + " leads out of the library folder to " +
                  fs::weakly_canonical(folder / target, ec).string();
            return nullptr;
        }
        entry = target;
    }
    const fs::path real = folder / entry;
    Fd file(::openat(dir.fd, entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = real.string() + " is not a regular file";
        return nullptr;
    }
    if (const std::string another = writableByAnother(st); !another.empty()) {
        why = real.string() + " " + another;
        return nullptr;
    }
    if (const auto& hook = betweenCheckAndLoad()) hook(folder);

    // The file checked is the file loaded, through its handle: a name swapped since then is
    // not looked at again, and neither LD_LIBRARY_PATH nor the working folder is searched.
    // The loader takes a library of the same name for one already loaded, so the handle's
    // name must be one no library loaded earlier holds.
    std::vector<Fd> taken;
    while (loadedUnder(procName(file.fd))) {
        Fd other(::fcntl(file.fd, F_DUPFD_CLOEXEC, file.fd + 1));
        if (other.fd < 0) {
            why = "cannot open: no free file handle";
            return nullptr;
        }
        taken.push_back(std::move(file));
        file = std::move(other);
    }
    void* handle = ::dlopen(procName(file.fd).c_str(), RTLD_NOW | RTLD_LOCAL);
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
