/*
 * Brings up the program's core services one after another and closes the databases at the end.
 * Control runs from initialize through runSteps, which awaits each step inside timed; the window,
 * storage, language and database steps also go through wrapped for their own log texts and error
 * prefix. The first failing step ends the sequence, so a later step can count on the earlier ones
 * having finished. Hooks supply or replace parts of the work and must be set before initialize to
 * take effect.
 */
#include "shell/app_service_manager.h"

#include <QElapsedTimer>
#include <stdexcept>

#include "core/database/database_service.h"
#include "core/database/user_database_service.h"
#include "core/settings/api_response_cache_util.h"
#include "core/settings/cache_cleaner.h"
#include "core/settings/file_paths.h"
#include "core/settings/global_params.h"
#include "core/settings/language_service.h"
#include "core/settings/storage_service.h"
#include "core/settings/supported_language.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "services/content_services.h"

namespace qm::shell {

using namespace core;

namespace {

// The texts of one wrapped step: start and done are logged as information, failure heads the error
// log entry, and prefix opens the message of the thrown error. Only pointers are kept, so the
// texts must outlive the step's coroutine; string literals do.
struct StepTexts {
    const char* start;
    const char* done;
    const char* failure;
    const char* prefix;
};

// Logs start and done; a failure is logged and replaced by a plain error carrying its text.
QCoro::Task<void> wrapped(StepTexts texts, std::function<QCoro::Task<void>()> work) {
    AppLogger::info(QString::fromUtf8(texts.start));
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    // The original exception type ends here: callers of a wrapped step see a std::runtime_error
    // whose message is the prefix followed by the description. Steps that do not use wrapped let
    // their own exception through unchanged.
    if (failure) {
        const QString text = AppLogger::describe(failure);
        AppLogger::error(QString::fromUtf8(texts.failure), text);
        throw std::runtime_error((QString::fromUtf8(texts.prefix) + text).toStdString());
    }
    AppLogger::info(QString::fromUtf8(texts.done));
}

// Each step's time goes to the log so a slow start can be traced to its step.
QCoro::Task<void> timed(const char* name, std::function<QCoro::Task<void>()> work) {
    QElapsedTimer timer;
    timer.start();
    // An exception leaves from here, so a failed step gets no time entry. The time includes any
    // waiting while the step is suspended.
    co_await work();
    AppLogger::info(QStringLiteral("⏱️ start-up step %1: %2 ms")
                        .arg(QString::fromLatin1(name))
                        .arg(timer.elapsed()));
}

// A finished task for steps that do their work synchronously, so that they fit the same function
// type as the awaited ones.
QCoro::Task<void> done() {
    co_return;
}

}  // namespace

AppServiceManager& AppServiceManager::instance() {
    static AppServiceManager manager;
    return manager;
}

// Clears the hooks as well as the flag, so they have to be set again before the next initialize;
// otherwise the steps run with their defaults.
void AppServiceManager::reset() {
    initialized_ = false;
    hooks_ = {};
}

QCoro::Task<void> AppServiceManager::initialize() {
    if (initialized_) {
        AppLogger::warning(QStringLiteral("应用服务已经初始化，跳过重复初始化"));
        co_return;
    }
    AppLogger::info(QStringLiteral("🚀 开始初始化应用核心服务..."));
    std::exception_ptr failure;
    try {
        co_await runSteps();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AppLogger::error(QStringLiteral("❌ 应用服务初始化失败"), AppLogger::describe(failure));
        std::rethrow_exception(failure);
    }
    // Set only after the last step, so a failed start leaves it false and another call runs the
    // steps again from the first one.
    initialized_ = true;
    AppLogger::info(QStringLiteral("✅ 所有应用服务初始化完成"));
}

QCoro::Task<void> AppServiceManager::runSteps() {
    using Step = std::pair<const char*, std::function<QCoro::Task<void>()>>;
    // The order of this table is the order of execution. The names serve only the time log and are
    // read as Latin-1, so keep them plain ASCII.
    const Step steps[] = {
        {"_initializeWindowManager", [this] { return _initializeWindowManager(); }},
        {"_initializeLoadingAndToastStyle",
         [this] {
             _initializeLoadingAndToastStyle();
             return done();
         }},
        {"_initializeStorageService", [this] { return _initializeStorageService(); }},
        {"CacheFilePaths.init",
         [] {
             CacheFilePaths::init();
             return done();
         }},
        {"FilePaths.init",
         [] {
             FilePaths::init();
             return done();
         }},
        {"_initializeLanguageService", [this] { return _initializeLanguageService(); }},
        {"ApiResponseCacheUtil.init",
         [] {
             ApiResponseCacheUtil::instance().init();
             return done();
         }},
        {"GlobalParams.init", [] { return GlobalParams::init(); }},
        {"_initializeDatabaseService", [this] { return _initializeDatabaseService(); }},
        {"_initializeCacheCleaner",
         [this] {
             _initializeCacheCleaner();
             return done();
         }},
        {"NetworkListener.init",
         [this] { return hooks_.networkListener ? hooks_.networkListener() : done(); }},
    };
    for (const Step& s : steps) {
        // A QCoro task starts running as soon as it is created. Creating and awaiting it in the
        // same pass keeps the steps apart; creating all the tasks first would let them overlap.
        auto timedStep = timed(s.first, s.second);
        co_await std::move(timedStep);
    }
}

QCoro::Task<void> AppServiceManager::_initializeWindowManager() {
    // Without a hook the step does nothing but log its start and done texts.
    return wrapped({"🪟 正在初始化窗口管理...", "🪟 窗口管理初始化完成",
                    "🪟 窗口管理初始化失败", "窗口管理初始化失败: "},
                   [this] { return hooks_.windowManager ? hooks_.windowManager() : done(); });
}

void AppServiceManager::_initializeLoadingAndToastStyle() {
    if (hooks_.loadingAndToastStyle) hooks_.loadingAndToastStyle();
}

QCoro::Task<void> AppServiceManager::_initializeStorageService() {
    return wrapped({"📦 正在初始化存储服务...", "📦 存储服务初始化完成", "📦 存储服务初始化失败",
                    "存储服务初始化失败: "},
                   [this]() -> QCoro::Task<void> {
                       // Storage opens only after the firstFrame hook, if set, has finished. Both
                       // run in the same wrapped step, so a failing hook is reported with the
                       // storage prefix.
                       if (hooks_.firstFrame) {
                           auto painted = hooks_.firstFrame();
                           co_await std::move(painted);
                       }
                       auto opening = StorageService::instance().init();
                       co_await std::move(opening);
                   });
}

QCoro::Task<void> AppServiceManager::_initializeLanguageService() {
    return wrapped(
        {"🌐 正在初始化语言服务...", "🌐 语言服务初始化完成", "🌐 语言服务初始化失败",
         "语言服务初始化失败: "},
        [] {
            LanguageService& service = LanguageService::instance();
            // Has to come before the language is read from the service below.
            service.initialize();
            // Texts translated before the root view exists use this language.
            l10n::setCurrentLocalizations(appLocalizations(service.currentLanguageOrEnglish()));
            return done();
        });
}

// A standard exception while closing is logged and goes no further, so the caller can carry on
// with its exit. The initialized flag stays as it is: a later initialize returns with a warning
// unless reset is called first.
QCoro::Task<void> AppServiceManager::shutdown() {
    try {
        auto closing = core::UserDatabaseService::instance().shutdown();
        co_await std::move(closing);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("closing the databases failed"),
                         QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> AppServiceManager::_initializeDatabaseService() {
    return wrapped(
        {"🗄️ 正在初始化数据库服务...", "🗄️ 数据库服务初始化完成",
         "🗄️ 数据库服务初始化失败", "数据库服务初始化失败: "},
        [this] {
            // Installed before the database starts and whether or not a databaseService hook is
            // set. The dao is requested at each save, not kept, so a save uses what
            // DatabaseService provides at that moment.
            services::PatternInfoService::setDefaultRecordSaver(
                [](PatternData d) -> QCoro::Task<bool> {
                    PatternDataDao dao = DatabaseService::instance().patternDataDao();
                    co_return co_await dao.insertOrUpdatePattern(std::move(d));
                });
            // Picks the last user's database; its file opens on the database's
            // own worker at the first statement, so start-up reads nothing of it.
            return hooks_.databaseService ? hooks_.databaseService()
                                          : DatabaseService::instance().initialize();
        });
}

// Called after the path, storage and database steps, so those have succeeded by the time cleaning
// is scheduled.
void AppServiceManager::_initializeCacheCleaner() {
    CacheCleaner::instance().startScheduledCleaning();
}

}  // namespace qm::shell
