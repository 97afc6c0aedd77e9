#include "plugins/host/plugin_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::plugins {
namespace {

namespace fs = std::filesystem;

struct Shipped {
    const char* library;
    const char* channel;
};
constexpr std::array<Shipped, 3> kShipped = {{{"ribbonjet_plugin", "ribbonjet"},
                                              {"quayside_mac_plugin", "quayside_mac"},
                                              {"harbor_win_plugin", "harbor_win"}}};

// The kernel release as uname(1) prints it, under a locale of its own.
std::string unameRelease() {
    FILE* pipe = ::popen("LC_ALL=C.UTF-8 uname -r", "r");
    if (!pipe) return {};
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

fs::path shippedFile(const std::string& library) {
    return fs::path(QM_PLUGIN_DIR) / ("lib" + library + ".so");
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "qm-plugins-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A host with its log lines collected.
struct LoggedHost {
    std::vector<std::string> lines;
    PluginHost host;
    explicit LoggedHost(const fs::path& folder)
        : host(folder,
               [this](PluginHost::LogLevel, const std::string& line) { lines.push_back(line); }) {}

    bool logged(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string log() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
};

bool mapped(const fs::path& under) {
    struct Search {
        std::string prefix;
        bool found = false;
    } search{fs::weakly_canonical(under).string()};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name == s->prefix || name.rfind(s->prefix + "/", 0) == 0) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(PluginHost, EachLibraryRegistersItsChannelAndAnswersThePlatformVersion) {
    const std::string expected = "Linux " + unameRelease();
    ASSERT_GT(expected.size(), 6u);
    for (const auto& shipped : kShipped) {
        SCOPED_TRACE(shipped.library);
        LoggedHost h(QM_PLUGIN_DIR);
        const auto& all = PluginHost::shippedLibraries();
        const auto library = std::find_if(all.begin(), all.end(),
                                          [&](const auto& l) { return l.name == shipped.library; });
        ASSERT_NE(library, all.end());
        ASSERT_TRUE(h.host.load(*library)) << h.log();
        EXPECT_EQ(h.host.messenger().channels(), std::vector<std::string>{shipped.channel});

        const auto& m = h.host.messenger();
        const auto answer =
            m.invokeMethod(shipped.channel, "getPlatformVersion", EncodableList{"ignored", 1});
        ASSERT_EQ(answer.kind, MethodReply::Kind::success) << answer.code << answer.message;
        EXPECT_EQ(std::get<std::string>(answer.value), expected);
        for (const char* other : {"getplatformversion", "getPlatformVersion ", ""}) {
            EXPECT_EQ(m.invokeMethod(shipped.channel, other).kind,
                      MethodReply::Kind::notImplemented)
                << '"' << other << '"';
        }

        // Bytes the codec cannot read are answered with an error, not a crash.
        for (const ByteArray& bad : {ByteArray{}, ByteArray{7, 40, 'g'}, ByteArray{200},
                                     ByteArray{12, 255, 255, 255, 255, 127}}) {
            const auto raw = m.send(shipped.channel, bad);
            ASSERT_TRUE(raw);
            const auto reply = decodeReply(raw->data(), raw->size());
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->kind, MethodReply::Kind::error);
            EXPECT_EQ(reply->code, "bad-message");
        }

        EXPECT_EQ(h.host.destroyedPlugins(), 0);
        h.host.unloadAll();
        EXPECT_EQ(h.host.destroyedPlugins(), 1);
        EXPECT_TRUE(m.channels().empty());
        EXPECT_EQ(m.invokeMethod(shipped.channel, "getPlatformVersion").code, "no-handler");
        h.host.unloadAll();
        EXPECT_EQ(h.host.destroyedPlugins(), 1);
        EXPECT_FALSE(mapped(fs::path(QM_PLUGIN_DIR))) << "still loaded after unloading";
    }
}

TEST(PluginHost, LoadsAllThreeFromTheFolderAndLogsIt) {
    LoggedHost h(QM_PLUGIN_DIR);
    EXPECT_EQ(h.host.loadAll(), 3) << h.log();
    EXPECT_EQ(h.host.messenger().channels(),
              (std::vector<std::string>{"harbor_win", "quayside_mac", "ribbonjet"}));
    const auto folder = fs::canonical(QM_PLUGIN_DIR).string();
    for (const auto& shipped : kShipped) {
        EXPECT_TRUE(h.logged("plug-in " + std::string(shipped.library) + " registered channel \"" +
                             shipped.channel + "\" from " + folder))
            << h.log();
    }
}

// A folder set up as a case needs: the shipped libraries copied in, then one changed.
class Refusals : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path folder = temp.path() / "lib";
    fs::path outside = temp.path() / "elsewhere";

    void SetUp() override {
        fillWithShipped(folder);
        fs::create_directories(outside);
    }
    // The shipped libraries in a folder of their own, as installed: rwxr-xr-x, whatever the
    // umask.
    static void fillWithShipped(const fs::path& into) {
        constexpr auto installed = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
        fs::create_directories(into);
        fs::permissions(into, installed);
        for (const auto& shipped : kShipped) {
            const fs::path copy = into / shippedFile(shipped.library).filename();
            fs::copy_file(shippedFile(shipped.library), copy);
            fs::permissions(copy, installed);
        }
    }
    fs::path in(const char* library) const {
        return folder / ("lib" + std::string(library) + ".so");
    }
    // The others load and answer: start-up goes on.
    void expectTheOthersLoaded(LoggedHost& h, const char* refused) {
        EXPECT_EQ(h.host.loadAll(), 2) << h.log();
        for (const auto& shipped : kShipped) {
            const bool isRefused = std::string(shipped.library) == refused;
            EXPECT_EQ(h.host.messenger().hasHandler(shipped.channel), !isRefused)
                << shipped.channel;
            if (!isRefused) {
                EXPECT_EQ(
                    h.host.messenger().invokeMethod(shipped.channel, "getPlatformVersion").kind,
                    MethodReply::Kind::success);
            }
        }
    }
};

TEST_F(Refusals, MissingLibrary) {
    fs::remove(in("harbor_win_plugin"));
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "harbor_win_plugin");
    EXPECT_TRUE(h.logged("plug-in harbor_win_plugin not loaded: no file")) << h.log();
}

TEST_F(Refusals, SymbolicLinkLeadingOutOfTheFolder) {
    fs::rename(in("ribbonjet_plugin"), outside / "libribbonjet_plugin.so");
    fs::create_symlink(outside / "libribbonjet_plugin.so", in("ribbonjet_plugin"));
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "ribbonjet_plugin");
    EXPECT_TRUE(h.logged("leads out of the library folder")) << h.log();
    EXPECT_FALSE(mapped(outside));
}

TEST_F(Refusals, RelativeLinkUpAndBackIsRefusedButALinkInsideTheFolderIsFollowed) {
    fs::create_directories(folder / "sub");
    fs::rename(in("quayside_mac_plugin"), folder / "sub" / "libquayside_mac_plugin.so");
    fs::create_symlink("sub/libquayside_mac_plugin.so", in("quayside_mac_plugin"));
    fs::rename(in("harbor_win_plugin"), folder / "libharbor_win_plugin.so.1");
    fs::create_symlink("libharbor_win_plugin.so.1", in("harbor_win_plugin"));
    LoggedHost h(folder);
    EXPECT_EQ(h.host.loadAll(), 2) << h.log();
    EXPECT_TRUE(h.host.messenger().hasHandler("harbor_win"));
    EXPECT_FALSE(h.host.messenger().hasHandler("quayside_mac"));
}

TEST_F(Refusals, FileWritableByOthers) {
    fs::permissions(in("quayside_mac_plugin"), fs::perms::others_write, fs::perm_options::add);
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "quayside_mac_plugin");
    EXPECT_TRUE(h.logged("is writable by others")) << h.log();
}

// What another user could have written: the file or its folder owned by someone other than
// root or the running user, or writable by its group or by others. A file is refused alone;
// a folder, with every library in it. The log names the reason.
TEST_F(Refusals, WhatAnotherUserCouldHaveWrittenIsRefusedWithTheReason) {
    constexpr unsigned kNobody = 65534;
    struct Case {
        const char* what;
        bool wholeFolder;  // the folder is changed, else libquayside_mac_plugin.so
        fs::perms added;
        bool otherOwner;
        const char* reason;
    };
    const Case cases[] = {
        {"group-writable file", false, fs::perms::group_write, false, "is writable by its group"},
        {"file writable by others", false, fs::perms::others_write, false, "is writable by others"},
        {"file of another user", false, fs::perms::none, true,
         "is owned by user 65534, neither root nor the running user"},
        {"group-writable folder", true, fs::perms::group_write, false, "is writable by its group"},
        {"folder anyone may write to", true, fs::perms::others_write | fs::perms::sticky_bit, false,
         "is writable by others"},
        {"folder of another user", true, fs::perms::none, true,
         "is owned by user 65534, neither root nor the running user"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root can give a file away; another user's runs check the rest.
        if (c.otherOwner && ::geteuid() != 0) continue;
        const fs::path caseFolder = temp.path() / ("case" + std::to_string(n++));
        fillWithShipped(caseFolder);
        const fs::path changed =
            c.wholeFolder ? caseFolder : caseFolder / "libquayside_mac_plugin.so";
        fs::permissions(changed, c.added, fs::perm_options::add);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(changed.c_str(), kNobody, kNobody), 0);
        }

        LoggedHost h(caseFolder);
        const std::string named = c.wholeFolder
                                      ? "the library folder " + fs::canonical(caseFolder).string()
                                      : fs::canonical(changed).string();
        if (c.wholeFolder) {
            EXPECT_EQ(h.host.loadAll(), 0) << h.log();
            for (const auto& shipped : kShipped) {
                EXPECT_TRUE(h.logged("plug-in " + std::string(shipped.library) +
                                     " not loaded: " + named + " " + c.reason))
                    << h.log();
            }
        } else {
            expectTheOthersLoaded(h, "quayside_mac_plugin");
            EXPECT_TRUE(
                h.logged("plug-in quayside_mac_plugin not loaded: " + named + " " + c.reason))
                << h.log();
        }
        EXPECT_FALSE(mapped(changed)) << "a refused library was loaded";
    }
}

TEST_F(Refusals, LibraryWithoutTheExport) {
    fs::remove(in("quayside_mac_plugin"));
    fs::copy_file(QM_WITHOUT_EXPORT_LIB, in("quayside_mac_plugin"));
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "quayside_mac_plugin");
    EXPECT_TRUE(h.logged("no function QuaysideMacPluginCApiRegisterWithRegistrar")) << h.log();
    EXPECT_FALSE(mapped(folder / "libquayside_mac_plugin.so")) << "left loaded after refusal";
}

TEST_F(Refusals, NotALibraryAtAll) {
    fs::remove(in("harbor_win_plugin"));
    {
        std::FILE* f = std::fopen(in("harbor_win_plugin").c_str(), "w");
        std::fputs("text", f);
        std::fclose(f);
    }
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "harbor_win_plugin");
    EXPECT_TRUE(h.logged("plug-in harbor_win_plugin not loaded: cannot open")) << h.log();
}

TEST_F(Refusals, DecoyInTheWorkingFolderIsNeverLoaded) {
    fs::remove(in("ribbonjet_plugin"));
    const fs::path decoys = temp.path() / "cwd";
    fs::create_directories(decoys);
    for (const char* name : {"libribbonjet_plugin.so", "ribbonjet_plugin.so"})
        fs::copy_file(QM_DECOY_LIB, decoys / name);
    const fs::path before = fs::current_path();
    fs::current_path(decoys);
    {
        LoggedHost h(folder);
        expectTheOthersLoaded(h, "ribbonjet_plugin");
        EXPECT_FALSE(h.host.messenger().hasHandler("decoy"));
        EXPECT_FALSE(mapped(decoys));
        EXPECT_TRUE(h.logged("plug-in ribbonjet_plugin not loaded: no file")) << h.log();
    }
    fs::current_path(before);
}

TEST(PluginHost, MissingFolderRefusesEachAndGoesOn) {
    LoggedHost h("/nonexistent/qm-plugins");
    EXPECT_EQ(h.host.loadAll(), 0);
    EXPECT_EQ(h.lines.size(), 3u) << h.log();
    EXPECT_TRUE(h.logged("no library folder /nonexistent/qm-plugins"));
}

TEST(PluginHost, ProgramLibraryFolderSitsBesideTheExecutablesFolder) {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(PluginHost::programLibraryFolder(),
              (exe.parent_path().parent_path() / "lib" / "quillmark_desk").lexically_normal());
}

}  // namespace
}  // namespace qm::plugins
