#pragma once
// The process-wide start-up: every service comes up in one fixed order, each step finished
// before the next begins. Nothing reads a setting, a folder or the device identifier before
// initialize() has completed.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

namespace qm::shell {

// Work the host program or a later subsystem supplies. A step left empty does nothing, unless
// it says otherwise.
struct StartupHooks {
    // Window set-up; the final show is started, not awaited.
    std::function<QCoro::Task<void>()> windowManager;
    // Toast and loading look of the dialog overlay.
    std::function<void()> loadingAndToastStyle;
    // Optional: in place of the database service, which otherwise picks the last user's
    // database (the visitor's when nobody is signed in). The program leaves it unset, and
    // tests that need no database put an empty step here.
    std::function<QCoro::Task<void>()> databaseService;
    // Subscribes to connectivity changes.
    std::function<QCoro::Task<void>()> networkListener;
    // Optional: completes once the window's first frame is on screen. The storage step reads
    // the keyring only after it: a keyring that is slow to answer blocks the thread it is asked
    // on, and would otherwise hold back the window's first paint.
    std::function<QCoro::Task<void>()> firstFrame;
};

class AppServiceManager {
public:
    static AppServiceManager& instance();

    // Runs every start-up step once; a second call after success only warns. Fails with the
    // error of the first step that failed, leaving the manager uninitialised.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return initialized_; }

    // The end of the program, after the event loop returned: closes the user databases.
    QCoro::Task<void> shutdown();

    void setHooks(StartupHooks hooks) { hooks_ = std::move(hooks); }
    const StartupHooks& hooks() const { return hooks_; }

    // Tests: back to the state at creation.
    void reset();

private:
    AppServiceManager() = default;

    QCoro::Task<void> runSteps();
    QCoro::Task<void> _initializeWindowManager();
    void _initializeLoadingAndToastStyle();
    QCoro::Task<void> _initializeStorageService();
    QCoro::Task<void> _initializeLanguageService();
    QCoro::Task<void> _initializeDatabaseService();
    void _initializeCacheCleaner();

    bool initialized_ = false;
    StartupHooks hooks_;
};

}  // namespace qm::shell
