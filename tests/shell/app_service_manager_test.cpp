/*
 * Runs the application's start-up with recording hooks in place of the window, style, database and
 * network steps, and checks the order of steps, the log and what a failure leaves behind. The
 * services involved are shared instances, so the fixture resets them around each of its tests.
 * Hooks have to be set before initialize(), which brings up storage, paths, language and other
 * services between the style and database hooks. Two plain tests check window sizes and placement,
 * and the last one follows a cloud answer into the user's database.
 */
#include "shell/app_service_manager.h"

#include <QFile>
#include <QTimer>
#include <stdexcept>

#include "core/database/database_service.h"
#include "core/database/pattern_data_dao.h"
#include "core/database/user_database_service.h"
#include "core/http/network_service.h"
#include "core/settings/api_response_cache_util.h"
#include "core/settings/cache_cleaner.h"
#include "core/settings/file_paths.h"
#include "core/settings/language_service.h"
#include "core/settings/secret_store.h"
#include "core/settings/user_storage_service.h"
#include "core/settings/window_config.h"
#include "foundation/async/pending.h"
#include "l10n/translate_keys.h"
#include "services/content_services.h"
#include "support/core_test_support.h"
#include "support/fake_cloud.h"

using namespace qm;
using namespace qm::core;
using namespace qm::shell;

namespace {

// Wraps a value that is already known in a task, as the version callbacks of the platform require.
// The parameter is taken by value, so it lives in the coroutine's own frame.
QCoro::Task<QString> ready(QString v) {
    co_return v;
}

class AppServiceManagerTest : public test::TempHome {
protected:
    // The settings store must stay closed, because opening it is one of the start-up steps under
    // test.
    AppServiceManagerTest() { openStore_ = false; }
    void SetUp() override {
        // The temporary home is set up first and taken down last, so every reset runs while its
        // folders exist.
        test::TempHome::SetUp();
        resetAll();
        GlobalParams::setPlatform({.deviceIdentifier = [] { return QStringLiteral("device-1"); },
                                   .appVersion = [] { return ready(QStringLiteral("1.0.0")); },
                                   .systemVersion = [] { return ready(QStringLiteral("6")); },
                                   .systemType = QStringLiteral("Linux")});
        // A fixed locale makes the language chosen at start-up German on any machine.
        LanguageService::instance().setSystemLocales(
            [] { return QStringList{QStringLiteral("de-DE")}; });
        // The cleaning pass has its own tests; here it only has to be started.
        CacheCleaner::instance().setTasks({});
    }
    void TearDown() override {
        resetAll();
        LanguageService::instance().setSystemLocales({});
        test::TempHome::TearDown();
    }
    // Puts the shared services back to their state before start-up. A manager left initialised
    // would answer the next initialize() with a warning and skip all steps. Static, so tests can
    // also call it between the cases of a loop.
    static void resetAll() {
        AppServiceManager::instance().reset();
        CacheCleaner::instance().reset();
        CacheCleaner::instance().setTasks({});
        FilePaths::reset();
        CacheFilePaths::reset();
        ApiResponseCacheUtil::instance().reset();
        LanguageService::instance().reset();
        l10n::setCurrentLocalizations(std::nullopt);
        // Resetting the user database is a task, so it is run to its end before the database
        // service beneath is reset.
        test::run(UserDatabaseService::instance().resetForTests());
        DatabaseService::instance().resetForTests();
    }

    // The hooks record when they ran; `failing` names the one that throws.
    StartupHooks recordingHooks(QStringList& calls, const QString& failing = {}) {
        // The inner function is called long after this one has returned, so it copies the names.
        // The list is held by reference and must outlive the hooks.
        auto hook = [&calls, failing](QString name) {
            return [&calls, failing, name]() -> QCoro::Task<void> {
                // Noted before the throw, so a failing hook still appears in the list of calls.
                calls << name;
                // Thrown inside a coroutine, the error is kept in the task and reaches the
                // start-up code when it awaits the hook.
                if (name == failing) throw std::runtime_error("disk on fire");
                co_return;
            };
        };
        return {.windowManager = hook(QStringLiteral("window")),
                .loadingAndToastStyle = [&calls] { calls << QStringLiteral("style"); },
                .databaseService = hook(QStringLiteral("database")),
                .networkListener = hook(QStringLiteral("network"))};
    }

    // Returns the step names in the order they were logged. The name is the text between the mark
    // and the first colon, so a line naming "FilePaths.init: ..." yields "FilePaths.init".
    static QStringList stepLines(const test::LogCapture& log) {
        QStringList steps;
        const QString mark = QStringLiteral("⏱️ start-up step ");
        for (const auto& [level, text] : log.lines) {
            if (!text.startsWith(mark)) continue;
            EXPECT_EQ(level, AppLogger::Level::info);
            steps << text.mid(mark.size()).section(QLatin1Char(':'), 0, 0);
        }
        return steps;
    }
    // Gives the position of the first line containing the text, or -1. Tests use it both to
    // compare the order of two lines and to show that a line is absent.
    static int indexOf(const test::LogCapture& log, const QString& part) {
        for (int i = 0; i < int(log.lines.size()); ++i)
            if (log.lines[i].second.contains(part)) return i;
        return -1;
    }
};

TEST_F(AppServiceManagerTest, RunsEveryStepInOrderAndASecondCallOnlyWarns) {
    QStringList calls;
    AppServiceManager::instance().setHooks(recordingHooks(calls));
    test::LogCapture log;
    test::run(AppServiceManager::instance().initialize());

    EXPECT_TRUE(AppServiceManager::instance().isInitialized());
    // A step is listed once it has succeeded; the storage failure test below shows that a failed
    // step leaves no such line.
    EXPECT_EQ(stepLines(log),
              (QStringList{"_initializeWindowManager", "_initializeLoadingAndToastStyle",
                           "_initializeStorageService", "CacheFilePaths.init", "FilePaths.init",
                           "_initializeLanguageService", "ApiResponseCacheUtil.init",
                           "GlobalParams.init", "_initializeDatabaseService",
                           "_initializeCacheCleaner", "NetworkListener.init"}));
    // The four hooks are the first, second, ninth and eleventh of the steps above.
    EXPECT_EQ(calls, (QStringList{"window", "style", "database", "network"}));

    // The wrapped steps announce start and end around their work, in order.
    const QStringList framed{"🚀 开始初始化应用核心服务...",
                             "🪟 正在初始化窗口管理...",
                             "🪟 窗口管理初始化完成",
                             "📦 正在初始化存储服务...",
                             "📦 存储服务初始化完成",
                             "🌐 正在初始化语言服务...",
                             "🌐 语言服务初始化完成",
                             "🗄️ 正在初始化数据库服务...",
                             "🗄️ 数据库服务初始化完成",
                             "✅ 所有应用服务初始化完成"};
    // Starting at -1 with a strict comparison catches two faults at once: a line out of order, and
    // a missing line, whose position is -1.
    int last = -1;
    for (const QString& line : framed) {
        const int at = indexOf(log, line);
        EXPECT_GT(at, last) << line.toStdString();
        last = at;
    }

    // What the steps brought up is there afterwards.
    EXPECT_TRUE(StorageService::instance().isOpen());
    EXPECT_TRUE(FilePaths::isInitialized());
    EXPECT_TRUE(CacheFilePaths::isInitialized());
    EXPECT_EQ(LanguageService::instance().currentLanguage(), SupportedLanguage::german);
    ASSERT_TRUE(l10n::currentLocalizations().has_value());
    EXPECT_EQ(l10n::currentLocalizations()->localeId(),
              appLocalizations(SupportedLanguage::german).localeId());
    EXPECT_EQ(GlobalParams::deviceUdid(), QStringLiteral("device-1"));
    EXPECT_EQ(log.count(QStringLiteral("没有启用的清理任务")), 1);  // the cleaner was started

    // A new capture starts empty, so the single line counted below comes from the repeated call.
    test::LogCapture second;
    calls.clear();
    test::run(AppServiceManager::instance().initialize());
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(second.lines[0].first, AppLogger::Level::warning);
    EXPECT_EQ(second.lines[0].second, QStringLiteral("应用服务已经初始化，跳过重复初始化"));
}

// A keyring that only notes that it was asked.
class NotingKeyring : public SecretBackend {
public:
    explicit NotingKeyring(QStringList& calls) : calls_(calls) {}
    QCoro::Task<SecretResult> read(QString key) override {
        calls_ << QStringLiteral("keyring read ") + key;
        // "Not found" is a normal answer, so start-up goes on as for a user who has no stored
        // token.
        co_return SecretResult{SecretResult::Status::notFound, {}, {}};
    }
    QCoro::Task<SecretResult> write(QString, QString) override {
        co_return SecretResult{SecretResult::Status::ok, {}, {}};
    }
    QCoro::Task<SecretResult> remove(QString) override {
        co_return SecretResult{SecretResult::Status::ok, {}, {}};
    }

private:
    // Refers to the test's own list, so the backend has to be removed before that list goes out of
    // scope.
    QStringList& calls_;
};

// The window's first frame comes before the keyring is asked: a keyring slow to answer holds
// the thread, and the window would stay unpainted meanwhile. The steps keep their order.
TEST_F(AppServiceManagerTest, TheKeyringIsAskedOnlyAfterTheFirstFrame) {
    QStringList calls;
    SecretStore::instance().setBackend(std::make_unique<NotingKeyring>(calls));
    StartupHooks hooks = recordingHooks(calls);
    // Copies of this object share one state: completing the timer's copy releases the hook that
    // waits on another copy.
    Pending<> painted;
    hooks.firstFrame = [&calls, painted]() -> QCoro::Task<void> {
        calls << QStringLiteral("waiting for the first frame");
        // The lambda is not mutable, so its captured copy is const. A local copy is awaited
        // instead.
        Pending<> frame = painted;
        co_await frame;
    };
    AppServiceManager::instance().setHooks(hooks);
    // The frame is painted once the event loop runs, after the start-up began to wait for it.
    QTimer::singleShot(0, [&calls, painted]() mutable {
        // Noted before complete(), because completing may resume the start-up at once and add
        // further entries.
        calls << QStringLiteral("first frame");
        painted.complete();
    });
    test::run(AppServiceManager::instance().initialize());
    // The store would otherwise keep a backend that refers to the local list after the test has
    // ended.
    SecretStore::instance().setBackend(nullptr);

    EXPECT_TRUE(AppServiceManager::instance().isInitialized());
    // The wait lies between the style step and the token read, so the keyring entry must follow
    // "first frame". Database and network keep their places after it.
    EXPECT_EQ(calls, (QStringList{"window", "style", "waiting for the first frame", "first frame",
                                  "keyring read LastUserToken", "database", "network"}));
}

TEST_F(AppServiceManagerTest, AStorageFailureStopsTheStartAfterWindowAndStyle) {
    // A plain file where the configuration folder should be: the settings file cannot exist.
    const QString blocker = homePath() + QStringLiteral("/config-is-a-file");
    {
        // Opening for writing creates the file, and the end of the block closes it before start-up
        // runs.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Qt takes the configuration folder from this variable on Linux. No folder or file can be
    // created beneath a plain file, so the storage step must fail.
    qputenv("XDG_CONFIG_HOME", blocker.toUtf8());

    QStringList calls;
    AppServiceManager::instance().setHooks(recordingHooks(calls));
    test::LogCapture log;
    try {
        test::run(AppServiceManager::instance().initialize());
        // FAIL returns from the test without throwing, so the handler below does not catch it.
        FAIL() << "start-up went on";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("存储服务初始化失败: ")))
            << e.what();
    }
    EXPECT_FALSE(AppServiceManager::instance().isInitialized());
    EXPECT_EQ(calls, (QStringList{"window", "style"}));
    // The failed storage step is missing here, as are all the steps behind it.
    EXPECT_EQ(stepLines(log),
              (QStringList{"_initializeWindowManager", "_initializeLoadingAndToastStyle"}));
    const int failure = indexOf(log, QStringLiteral("📦 存储服务初始化失败"));
    const int outer = indexOf(log, QStringLiteral("❌ 应用服务初始化失败"));
    ASSERT_GE(failure, 0);
    EXPECT_EQ(log.lines[failure].first, AppLogger::Level::error);
    // The step logs its own failure before the error reaches initialize(), which then logs the
    // failure of the whole start.
    EXPECT_GT(outer, failure);
    EXPECT_EQ(log.lines[outer].first, AppLogger::Level::error);
    // No line about the language service shows that the next wrapped step never began.
    EXPECT_EQ(indexOf(log, QStringLiteral("语言服务")), -1);
    EXPECT_EQ(indexOf(log, QStringLiteral("✅")), -1);
    EXPECT_FALSE(FilePaths::isInitialized());
    EXPECT_FALSE(CacheCleaner::instance().isRunning());
}

TEST_F(AppServiceManagerTest, FailingStepsStopTheStartAndAFreshRunMaySucceed) {
    struct Case {
        QString failing;
        QString prefix;
        QStringList callsBefore;
    };
    // A wrapped step puts its own prefix before the message, so the window case ends as that
    // prefix followed by "disk on fire". The call lists end with the failing hook itself.
    const std::vector<Case> cases{
        {"window", "窗口管理初始化失败: ", {"window"}},
        {"database", "数据库服务初始化失败: ", {"window", "style", "database"}},
        // Not a wrapped step: its own error goes out unchanged.
        {"network", "", {"window", "style", "database", "network"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing.toStdString());
        // Clears what the previous case brought up before the new hooks are set, so each case
        // starts from the first step.
        resetAll();
        QStringList calls;
        AppServiceManager::instance().setHooks(recordingHooks(calls, c.failing));
        test::LogCapture log;
        try {
            test::run(AppServiceManager::instance().initialize());
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "start-up went on";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.prefix + QStringLiteral("disk on fire"));
        }
        EXPECT_EQ(calls, c.callsBefore);
        EXPECT_FALSE(AppServiceManager::instance().isInitialized());
        // The closing error is logged once in each case, also for the network step that adds no
        // prefix of its own.
        EXPECT_EQ(log.count(QStringLiteral("❌ 应用服务初始化失败")), 1);
        EXPECT_EQ(log.count(QStringLiteral("✅")), 0);
    }
    // A failed run leaves the manager uninitialised, so another run goes through the steps.
    resetAll();
    QStringList calls;
    AppServiceManager::instance().setHooks(recordingHooks(calls));
    test::run(AppServiceManager::instance().initialize());
    EXPECT_TRUE(AppServiceManager::instance().isInitialized());
}

TEST_F(AppServiceManagerTest, TheDatabaseStepPicksTheLastUserWithoutOpeningItsFile) {
    // The user is saved and the store closed again, so start-up has to read the user back from the
    // settings file as after a restart.
    StorageService::instance().open();
    ASSERT_TRUE(UserStorageService::saveCurrentUser(UserModel{
        .userId = 42, .uuid = QStringLiteral("u-42"), .userName = QStringLiteral("ann")}));
    StorageService::instance().close();

    QStringList calls;
    StartupHooks hooks = recordingHooks(calls);
    // With no hook set, the manager runs its own database step instead of the recorder.
    hooks.databaseService = {};  // the real database service
    AppServiceManager::instance().setHooks(hooks);
    test::run(AppServiceManager::instance().initialize());

    ASSERT_TRUE(DatabaseService::instance().isInitialized());
    EXPECT_EQ(UserDatabaseService::instance().currentUserId(), QStringLiteral("42"));
    // Start-up only chose the file; it is created and opened at the first statement.
    const QString file =
        FilePaths::databaseFolderPath() + QStringLiteral("/users/42/quillmark_pro.db");
    // This check has to come before the query, since the first statement creates the file.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(
        test::run(DatabaseService::instance().patternDataDao().queryPatternLocalLists()).empty());
    EXPECT_TRUE(QFile::exists(file));
}

TEST(WindowConfigTest, SizesFollowTheDisplay) {
    struct Case {
        QSizeF display, defaultSize, minSize;
    };
    // The default is 90% of the display's width and 85% of its height, at most 1440 by 810: 1366 x
    // 768 gives 1229.4 by 652.8, while 1920 x 1080 reaches both limits. The minimum is 1060 by
    // 740, cut to the display where that is smaller, so 1280 x 720 gives 1060 by 720.
    const std::vector<Case> cases{
        {{1920, 1080}, {1440, 810}, {1060, 740}},
        {{2560, 1440}, {1440, 810}, {1060, 740}},
        // The default height falls below the minimum; both are handed over as computed.
        {{1366, 768}, {1229.4, 652.8}, {1060, 740}},
        {{1280, 720}, {1152, 612}, {1060, 720}},
        {{1024, 600}, {921.6, 510}, {1024, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.width());
        const QSizeF d = kWindowCalcDefaultSize(c.display);
        // Products such as 1366 times 0.9 are not exact in binary, hence the small tolerance.
        EXPECT_NEAR(d.width(), c.defaultSize.width(), 1e-9);
        EXPECT_NEAR(d.height(), c.defaultSize.height(), 1e-9);
        EXPECT_EQ(kWindowMinSize(c.display), c.minSize);
    }
}

// The window opens whole on the screen: on a 1280 x 720 display the minimum height is the
// display's, and a frame centred on the default height ran 54 pixels below the screen.
TEST(WindowConfigTest, TheFirstFrameLiesInsideTheAvailableArea) {
    struct Case {
        QSizeF display;
        QRect available, frame;
    };
    // The frame takes the default size, raised to the minimum, and is centred in the available
    // area without a negative top. For 1366 x 768 the height rises from 652.8 to 740. The left
    // edge is half of 1366 less 1229, cut from 68.5 to 68. Centring 740 in 728 would put the top
    // at -6, so it becomes 0.
    const std::vector<Case> cases{
        {{1920, 1080}, {0, 0, 1920, 1080}, {240, 135, 1440, 810}},
        {{1280, 720}, {0, 0, 1280, 720}, {64, 0, 1152, 720}},
        // A task bar takes 40 at the bottom: the window keeps its top on the screen.
        {{1280, 720}, {0, 0, 1280, 680}, {64, 0, 1152, 720}},
        {{1366, 768}, {0, 0, 1366, 728}, {68, 0, 1229, 740}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.width());
        EXPECT_EQ(kWindowInitialFrame(c.display, c.available), c.frame);
    }
}

}  // namespace

// The service is never handed a database here. The row found at the end shows that start-up itself
// connected the cloud services to the current user's table.
TEST_F(AppServiceManagerTest, TheStartGivesTheCloudServicesTheUsersTemplateTable) {
    QStringList calls;
    StartupHooks hooks = recordingHooks(calls);
    hooks.databaseService = {};  // the real database step
    AppServiceManager::instance().setHooks(hooks);
    test::run(AppServiceManager::instance().initialize());

    test::FakeCloud cloud;
    // The adjacent raw strings join into one JSON text. The empty localId means the answer names
    // no local record, only the cloud id c9.
    cloud.answerJson("POST", "/printer/template/addUserTemplate",
                     R"({"code":200,"data":{"id":"c9","type":0,"width":40,"height":30,)"
                     R"("name":"Jar","shapeType":1,"localId":""}})");
    NetworkService net(QUrl(cloud.baseUrl()), ClientHeaderSources::program());
    // The temporary service lives until the end of this full expression, and the task is run to
    // its end within it.
    const auto renamed =
        test::run(services::PatternInfoService(net).resetCouldName("c9", QStringLiteral("Jar")));
    ASSERT_TRUE(renamed.success);

    const auto rows = test::run(DatabaseService::instance().patternDataDao().queryPatternLists());
    // The home is new, so the one row can only come from the cloud's answer to the rename.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cloudId, "c9");
    EXPECT_EQ(rows[0].name, "Jar");
}
