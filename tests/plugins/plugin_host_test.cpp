/*
 * Loads real plug-in libraries through PluginHost and checks which channels register, what they
 * answer, what is refused and what stays mapped in the process. LoggedHost pairs a host with its
 * log lines, TempFolder gives a case its own scratch tree, and mapped asks the kernel which files
 * are really loaded. The Refusals fixture copies the shipped libraries into such a tree; a test
 * then changes the tree, makes a host on it and loads. The rows in kRows drive the cases about
 * owners and rights, two of them with a swap made through a hook between the check and the load.
 */
#include "plugins/host/plugin_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qm::plugins {
namespace {

namespace fs = std::filesystem;

// The library is named without its "lib" prefix and ".so" ending, which shippedFile and
// Refusals::in add.
struct Shipped {
    const char* library;
    const char* channel;
};
// The counts 3 and 2 expected from loadAll further down follow from these three entries, so a new
// plug-in changes them too.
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
        // mkdtemp writes over the six X in place, so it needs a writable string. It makes the
        // folder with rights for its owner alone, which lets it stand above a library folder the
        // host accepts.
        std::string pattern = (fs::temp_directory_path() / "qm-plugins-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A host with its log lines collected.
struct LoggedHost {
    // Declared before the host, so it is built first and destroyed last, and a line logged while
    // the host is built or torn down still has a place to go.
    std::vector<std::string> lines;
    PluginHost host;
    // The log callback holds this, so a LoggedHost has to stay where it was built and not be
    // copied or moved.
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

// Whether a file at or under the path is mapped into the process. The kernel's map names each
// file where it is now, whatever name the loader was given.
bool mapped(const fs::path& under) {
    // Links are resolved because the kernel lists real paths. The weak form also takes a path that
    // does not exist, which then simply matches nothing.
    const std::string prefix = fs::weakly_canonical(under).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The fields before the path hold no slash, so the first one starts the file name. Entries
        // without a file, such as [heap], have none and are passed over.
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string name = line.substr(slash);
        // The added slash keeps /a/lib from matching /a/lib2/x.so; the plain comparison covers a
        // path that is itself a file.
        if (name == prefix || name.rfind(prefix + "/", 0) == 0) return true;
    }
    return false;
}

TEST(PluginHost, EachLibraryRegistersItsChannelAndAnswersThePlatformVersion) {
    const std::string expected = "Linux " + unameRelease();
    // "Linux " is six characters, so this stops the test when uname gave nothing and there is no
    // release to compare with.
    ASSERT_GT(expected.size(), 6u);
    for (const auto& shipped : kShipped) {
        SCOPED_TRACE(shipped.library);
        // A new host for each library, so the channel list below can hold just that library's
        // channel.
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
        // Method names match exactly: other case, a trailing space or an empty name gets not
        // implemented.
        for (const char* other : {"getplatformversion", "getPlatformVersion ", ""}) {
            EXPECT_EQ(m.invokeMethod(shipped.channel, other).kind,
                      MethodReply::Kind::notImplemented)
                << '"' << other << '"';
        }

        // Bytes the codec cannot read are answered with an error, not a crash.
        for (const ByteArray& bad : {ByteArray{}, ByteArray{7, 40, 'g'}, ByteArray{200},
                                     ByteArray{12, 255, 255, 255, 255, 127}}) {
            // send passes the bytes on as they are, where invokeMethod would encode a value first.
            // The last row claims a list of 2147483647 items with no bytes after the size.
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
        // With the plug-in gone the answer comes from the host's side, with a code of its own, and
        // not as the not implemented a plug-in gives for an unknown method.
        EXPECT_EQ(m.invokeMethod(shipped.channel, "getPlatformVersion").code, "no-handler");
        // A second unload must do nothing: the count of destroyed plug-ins stays at 1.
        h.host.unloadAll();
        EXPECT_EQ(h.host.destroyedPlugins(), 1);
        // Looks at the whole folder, so a library left over from an earlier round of the loop
        // would show here too.
        EXPECT_FALSE(mapped(fs::path(QM_PLUGIN_DIR))) << "still loaded after unloading";
    }
}

TEST(PluginHost, LoadsAllThreeFromTheFolderAndLogsIt) {
    LoggedHost h(QM_PLUGIN_DIR);
    EXPECT_EQ(h.host.loadAll(), 3) << h.log();
    EXPECT_EQ(h.host.messenger().channels(),
              (std::vector<std::string>{"harbor_win", "quayside_mac", "ribbonjet"}));
    // The log names the folder with its links resolved, so the expected text has to be resolved as
    // well.
    const auto folder = fs::canonical(QM_PLUGIN_DIR).string();
    for (const auto& shipped : kShipped) {
        EXPECT_TRUE(h.logged("plug-in " + std::string(shipped.library) + " registered channel \"" +
                             shipped.channel + "\" from " + folder))
            << h.log();
    }
}

// What another user could have written: the file, its folder or a folder above owned by
// someone other than root or the running user, or writable by its group or by others. A file
// is refused alone; a folder, with every library in it. The log names the reason. A sticky
// folder above is let pass only with the folder below it ours and closed; the folder or the
// file swapped after the check leaves the library checked the one loaded.
struct Row {
    const char* name;
    enum Target { file, folder, parent } target;  // file: libribbonjet_plugin.so
    // Added to the installed rwxr-xr-x rights of the target, so a row names just the bits that
    // should matter.
    fs::perms added;
    bool otherOwner;  // target given to nobody: root only
    fs::perms parentAdded;
    enum Swap { none, folderSwapped, fileSwapped } swap;
    const char* reason;  // none for a swap: the library checked loads
};

// Found by googletest through the namespace of Row. Without it a failing case would print the row
// as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

constexpr auto kNone = fs::perms::none;
// The sticky bit keeps users from renaming or removing entries that are not theirs in a folder all
// may write to.
constexpr auto kSticky = fs::perms::others_write | fs::perms::sticky_bit;
// Holds the same number as kNobody in the test that gives the file away; the two change together.
constexpr const char* kNobodys = "is owned by user 65534, neither root nor the running user";

// The sticky bit excuses neither the library folder itself, where others could still add files,
// nor a parent owned by someone else, since the owner of a sticky folder may still rename what is
// in it.
const Row kRows[] = {
    {"GroupWritableFile", Row::file, fs::perms::group_write, false, kNone, Row::none,
     "is writable by its group"},
    {"FileWritableByOthers", Row::file, fs::perms::others_write, false, kNone, Row::none,
     "is writable by others"},
    {"FileOfAnotherUser", Row::file, kNone, true, kNone, Row::none, kNobodys},
    {"GroupWritableFolder", Row::folder, fs::perms::group_write, false, kNone, Row::none,
     "is writable by its group"},
    {"FolderAnyoneMayWriteTo", Row::folder, kSticky, false, kNone, Row::none,
     "is writable by others"},
    {"FolderOfAnotherUser", Row::folder, kNone, true, kNone, Row::none, kNobodys},
    {"ParentAnyoneMayWriteTo", Row::parent, fs::perms::others_write, false, kNone, Row::none,
     "is writable by others"},
    {"GroupWritableParent", Row::parent, fs::perms::group_write, false, kNone, Row::none,
     "is writable by its group"},
    {"ParentOfAnotherUser", Row::parent, kNone, true, kNone, Row::none, kNobodys},
    {"StickyParentOfAnotherUser", Row::parent, kSticky, true, kNone, Row::none, kNobodys},
    {"FolderOfAnotherUserInAStickyParent", Row::folder, kNone, true, kSticky, Row::none, kNobodys},
    {"FolderSwappedAfterTheCheck", Row::folder, kNone, false, kNone, Row::folderSwapped, nullptr},
    {"FileSwappedAfterTheCheck", Row::file, kNone, false, kNone, Row::fileSwapped, nullptr},
};

// A folder set up as a case needs: the shipped libraries copied in, then one changed.
// Its rows are the cases of WhatAnotherUserCouldHaveWrittenIsRefusedWithTheReason.
class Refusals : public ::testing::TestWithParam<Row> {
protected:
    // Comes first because the two paths below are built from it.
    TempFolder temp;
    fs::path folder = temp.path() / "lib";
    fs::path outside = temp.path() / "elsewhere";

    void SetUp() override {
        fillWithShipped(folder);
        fs::create_directories(outside);
    }
    // The hook is static and so outlives the test, while the function put there refers to the
    // test's locals. Clearing it here also covers a test that an ASSERT ends early.
    void TearDown() override { PluginHost::setBetweenCheckAndLoad(nullptr); }
    // The shipped libraries in a folder of their own, as installed: rwxr-xr-x, whatever the
    // umask.
    static void fillWithShipped(const fs::path& into) {
        constexpr auto installed = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
        fs::create_directories(into);
        // Set explicitly, since a umask of 002 would leave the folder writable by its group and
        // the host would refuse it.
        fs::permissions(into, installed);
        for (const auto& shipped : kShipped) {
            const fs::path copy = into / shippedFile(shipped.library).filename();
            // Throws if the copy already exists, so the folder must not hold these libraries yet.
            fs::copy_file(shippedFile(shipped.library), copy);
            fs::permissions(copy, installed);
        }
    }
    fs::path in(const char* library) const {
        return folder / ("lib" + std::string(library) + ".so");
    }
    // The others load and answer: start-up goes on.
    void expectTheOthersLoaded(LoggedHost& h, const char* refused) {
        // Calls loadAll itself, so a test uses this once for each host and looks at the log
        // afterwards. Two is the three shipped libraries less the refused one.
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

// TEST_F cases on this fixture run without a row, so neither they nor SetUp may call GetParam.
TEST_F(Refusals, MissingLibrary) {
    fs::remove(in("harbor_win_plugin"));
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "harbor_win_plugin");
    EXPECT_TRUE(h.logged("plug-in harbor_win_plugin not loaded: no file")) << h.log();
}

TEST_F(Refusals, SymbolicLinkLeadingOutOfTheFolder) {
    // The library is the shipped one, unchanged; only the place the link leads to gives a reason
    // to refuse it.
    fs::rename(in("ribbonjet_plugin"), outside / "libribbonjet_plugin.so");
    fs::create_symlink(outside / "libribbonjet_plugin.so", in("ribbonjet_plugin"));
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "ribbonjet_plugin");
    EXPECT_TRUE(h.logged("leads out of the library folder")) << h.log();
    EXPECT_FALSE(mapped(outside));
}

// One link leads down into sub and is refused; the other leads to a second file name directly in
// the folder and is followed. Being somewhere below the library folder is thus not enough.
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

TEST_P(Refusals, WhatAnotherUserCouldHaveWrittenIsRefusedWithTheReason) {
    constexpr unsigned kNobody = 65534;
    const Row& row = GetParam();
    // Skips rather than fails, because chown to another user needs root; the other rows still run.
    if (row.otherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    // A tree of its own, so that the rights and owner of the parent can change without touching
    // the temporary folder above it.
    const fs::path parent = temp.path() / "parent";
    const fs::path caseFolder = parent / "lib";
    fillWithShipped(caseFolder);
    fs::permissions(parent, row.parentAdded, fs::perm_options::add);
    const fs::path changed = row.target == Row::file     ? caseFolder / "libribbonjet_plugin.so"
                             : row.target == Row::folder ? caseFolder
                                                         : parent;
    fs::permissions(changed, row.added, fs::perm_options::add);
    if (row.otherOwner) {
        ASSERT_EQ(::chown(changed.c_str(), kNobody, kNobody), 0);
    }
    // Made once the rights and owners are in place, so the host meets the finished tree.
    LoggedHost h(caseFolder);

    if (row.swap != Row::none) {
        // Between the check and the load the checked name comes to hold the decoy.
        const fs::path checked = row.swap == Row::folderSwapped
                                     ? parent / "checked"
                                     : caseFolder / "libribbonjet_plugin.so.checked";
        // Shows that the hook ran; without the count the case would pass with no swap made.
        int calls = 0;
        // The parameter hides the fixture's member of the same name.
        PluginHost::setBetweenCheckAndLoad([&](const fs::path& folder) {
            ++calls;
            EXPECT_EQ(folder, fs::canonical(caseFolder));
            fs::rename(changed, checked);
            if (row.swap == Row::folderSwapped) fs::create_directories(caseFolder);
            fs::copy_file(QM_DECOY_LIB, caseFolder / "libribbonjet_plugin.so");
        });
        // Both swaps replace the ribbonjet library, so this relies on it being first in the
        // shipped list.
        const auto& all = PluginHost::shippedLibraries();
        ASSERT_TRUE(h.host.load(all.front())) << h.log();
        EXPECT_EQ(calls, 1);
        // The decoy registers a channel named "decoy", so this exact list tells the two libraries
        // apart.
        EXPECT_EQ(h.host.messenger().channels(), std::vector<std::string>{"ribbonjet"});
        EXPECT_EQ(h.host.messenger().invokeMethod("ribbonjet", "getPlatformVersion").kind,
                  MethodReply::Kind::success);
        // The kernel gives a mapped file's present name, so the library that was checked shows up
        // under the name it was moved to.
        EXPECT_TRUE(mapped(checked)) << "the library checked is not the one loaded";
        EXPECT_FALSE(mapped(caseFolder / "libribbonjet_plugin.so")) << "the decoy was loaded";
        // Swap rows have a null reason and must leave before the messages below are put together
        // from it.
        return;
    }

    // The refusal names what was at fault. For a parent P it reads "the folder P above the library
    // folder P/lib", then the reason; for a file, just its path.
    const std::string folderNamed = "the library folder " + fs::canonical(caseFolder).string();
    const std::string named =
        row.target == Row::file ? fs::canonical(changed).string()
        : row.target == Row::folder
            ? folderNamed
            : "the folder " + fs::canonical(parent).string() + " above " + folderNamed;
    if (row.target == Row::file) {
        expectTheOthersLoaded(h, "ribbonjet_plugin");
        EXPECT_TRUE(h.logged("plug-in ribbonjet_plugin not loaded: " + named + " " + row.reason))
            << h.log();
    } else {
        // A fault in the folder or above it counts against each library, so none load and each
        // gets its own log line.
        EXPECT_EQ(h.host.loadAll(), 0) << h.log();
        for (const auto& shipped : kShipped) {
            EXPECT_TRUE(h.logged("plug-in " + std::string(shipped.library) +
                                 " not loaded: " + named + " " + row.reason))
                << h.log();
        }
    }
    // For a folder or a parent this covers everything below it, so it holds for all the libraries
    // at once.
    EXPECT_FALSE(mapped(changed)) << "a refused library was loaded";
}

INSTANTIATE_TEST_SUITE_P(Rows, Refusals, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A sticky folder anyone may write to, as /tmp, may lie above the library folder.
TEST_F(Refusals, StickyFolderAboveAnyoneMayWriteToIsLetPass) {
    const fs::path sticky = temp.path() / "sticky";
    fillWithShipped(sticky / "lib");
    // Replaces the mode instead of adding to it, giving 1777. The lib folder below keeps its
    // closed rights, which the pass depends on.
    fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
    LoggedHost h(sticky / "lib");
    EXPECT_EQ(h.host.loadAll(), 3) << h.log();
}

TEST_F(Refusals, LibraryWithoutTheExport) {
    fs::remove(in("quayside_mac_plugin"));
    fs::copy_file(QM_WITHOUT_EXPORT_LIB, in("quayside_mac_plugin"));
    LoggedHost h(folder);
    expectTheOthersLoaded(h, "quayside_mac_plugin");
    EXPECT_TRUE(h.logged("no function QuaysideMacPluginCApiRegisterWithRegistrar")) << h.log();
    // The library has to be opened before the export can be looked up, so a refusal at that point
    // must also close it again.
    EXPECT_FALSE(mapped(folder / "libquayside_mac_plugin.so")) << "left loaded after refusal";
}

TEST_F(Refusals, NotALibraryAtAll) {
    fs::remove(in("harbor_win_plugin"));
    {
        // Closed before the host is made, so the text has reached the file when the loader tries
        // to open it.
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
    // Both spellings are laid out, so a search by bare name with or without the "lib" prefix would
    // find a decoy.
    for (const char* name : {"libribbonjet_plugin.so", "ribbonjet_plugin.so"})
        fs::copy_file(QM_DECOY_LIB, decoys / name);
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so other tests would see this change if it
    // stayed.
    fs::current_path(decoys);
    {
        LoggedHost h(folder);
        expectTheOthersLoaded(h, "ribbonjet_plugin");
        EXPECT_FALSE(h.host.messenger().hasHandler("decoy"));
        EXPECT_FALSE(mapped(decoys));
        EXPECT_TRUE(h.logged("plug-in ribbonjet_plugin not loaded: no file")) << h.log();
    }
    // Runs before temp removes the folder the process stands in. An ASSERT added above would
    // return early and skip it.
    fs::current_path(before);
}

TEST(PluginHost, MissingFolderRefusesEachAndGoesOn) {
    LoggedHost h("/nonexistent/qm-plugins");
    EXPECT_EQ(h.host.loadAll(), 0);
    // Exactly one line for each library, with no further line about the folder itself.
    EXPECT_EQ(h.lines.size(), 3u) << h.log();
    EXPECT_TRUE(h.logged("no library folder /nonexistent/qm-plugins"));
}

TEST(PluginHost, ProgramLibraryFolderSitsBesideTheExecutablesFolder) {
    // The kernel's link to the running program, so the expected path does not depend on how the
    // test was started. A program at /a/bin/x has its libraries under /a/lib; the paths are
    // compared as text, so the folder need not exist.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(PluginHost::programLibraryFolder(),
              (exe.parent_path().parent_path() / "lib" / "quillmark_desk").lexically_normal());
}

}  // namespace
}  // namespace qm::plugins
