#include "app/wiring/program_wiring.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "core/settings/window_config.h"
#include "core/state/printer_bloc.h"
#include "debug_panel/debug_panel_page.h"
#include "editor/files/editor_program_hooks.h"
#include "editor/view/editor_program_ui.h"
#include "editor/view/font_file_picker.h"
#include "editor/view/spreadsheet_binding_install.h"
#include "element_model/canvas/keyboard_visibility_state_share.h"
#include "foundation/app_logger.h"
#include "foundation/async/pending.h"
#include "foundation/platform/allocator_tuning.h"
#include "pages/about/about_us_dialog.h"
#include "pages/account/account_page_util.h"
#include "pages/app_settings/app_settings_dialog.h"
#include "pages/canvas_screen/canvas_screens.h"
#include "pages/contact_us/contact_us_screen.h"
#include "pages/feedback/feedback_screen.h"
#include "pages/image/image_workbench_page.h"
#include "pages/main_tab/main_tab_install.h"
#include "pages/print/print_dialogs.h"
#include "pages/root/my_app.h"
#include "pages/template_library/template_library_install.h"
#include "pages/version_update/version_update_action.h"
#include "ribbonjet/models/rj_logger.h"
#include "shell/app_service_manager.h"
#include "shell/network_listener.h"
#include "shell/user_session.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/form_focus.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::app {

namespace {

// Sizes the window from the primary display; the show is queued and not awaited, so the
// remaining start-up steps go on meanwhile.
QCoro::Task<void> setUpWindow(QMainWindow& window, const QElapsedTimer& sinceStart) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF display = screen ? QSizeF(screen->size()) : QSizeF(1920, 1080);
    const QSize minSize = core::kWindowMinSize(display).toSize();
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), display.toSize());
    const QRect frame = core::kWindowInitialFrame(display, available);
    QTimer::singleShot(0, &window, [&window, &sinceStart, frame, minSize] {
        window.setMinimumSize(minSize);
        window.resize(frame.size());
        window.move(frame.topLeft());
        window.show();
        window.raise();
        window.activateWindow();
        AppLogger::info(QStringLiteral("window shown %1 ms after start").arg(sinceStart.elapsed()));
    });
    co_return;
}

// Watches the window's paints: the first frame (the empty window the start-up shows) and the
// first frame after the root view was mounted (the home screen) go to the log, and the first
// completes the start-up's wait for it. A queued call after the paint runs once the frame has
// been handed to the screen.
class FrameWatch : public QObject {
public:
    FrameWatch(pages::MyApp& window, const QElapsedTimer& sinceStart)
        : QObject(&window), window_(window), sinceStart_(sinceStart) {
        window.installEventFilter(this);
    }

    // Completes at the first frame, or after a while without one (a window that cannot be
    // shown must not stop the start-up).
    QCoro::Task<void> firstFrame() {
        if (!firstFrame_.isCompleted()) {
            QTimer::singleShot(kFrameWaitMs, this, [this] {
                if (firstFrame_.complete())
                    AppLogger::warning(
                        QStringLiteral("no first frame after %1 ms; start-up goes on")
                            .arg(kFrameWaitMs));
            });
        }
        Pending<> painted = firstFrame_;
        co_await painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            const bool home = window_.contextExists();
            if (!firstSeen_ || (home && !homeSeen_)) {
                firstSeen_ = true;
                homeSeen_ = home;
                QTimer::singleShot(0, this, [this, home] { painted(home); });
            }
            if (homeSeen_) window_.removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kFrameWaitMs = 2000;
    static constexpr int kReleaseAfterHomeMs = 2000;

    void painted(bool home) {
        const qint64 ms = sinceStart_.elapsed();
        if (!firstLogged_) {
            firstLogged_ = true;
            AppLogger::info(QStringLiteral("first frame %1 ms after start").arg(ms));
            firstFrame_.complete();
        }
        if (!home) return;
        AppLogger::info(QStringLiteral("home screen painted %1 ms after start").arg(ms));
        // The start-up's passing allocations are freed by now; the program keeps freed memory
        // for later work, so what is free goes back once, while it waits for the user.
        QTimer::singleShot(kReleaseAfterHomeMs, this, [] {
            if (AllocatorTuning::releaseFreeMemory())
                AppLogger::info(QStringLiteral("start-up's free memory given back"));
        });
    }

    pages::MyApp& window_;
    const QElapsedTimer& sinceStart_;
    Pending<> firstFrame_;
    bool firstSeen_ = false;
    bool homeSeen_ = false;
    bool firstLogged_ = false;
};

// The printer holder's toasts and its loading overlay while a Bluetooth printer disconnects.
void installPrinterNotices() {
    core::PrinterBlocDeps::installUi(
        [](const QString& t) { widgets::ZNSmartDialogUtils::showToast(t); },
        [](const QString& t) { widgets::AppToast::error(t); },
        [] { widgets::ZNSmartDialogUtils::showLoading(); },
        [] { widgets::ZNSmartDialogUtils::dismissLoading(); });
}

// The printer SDK writes through the application log: silent while that is off (release).
void routeSdkLog() {
    rj::models::RJLogger::setSink([](rj::models::RJLogger::Level level, const QString& line) {
        using Level = rj::models::RJLogger::Level;
        const QString text = QStringLiteral("[rj] ") + line;
        switch (level) {
            case Level::error:
                AppLogger::error(text);
                break;
            case Level::warning:
                AppLogger::warning(text);
                break;
            case Level::info:
                AppLogger::info(text);
                break;
            default:
                AppLogger::debug(text);
        }
    });
}

}  // namespace

void installProgram(pages::MyApp& window, const QElapsedTimer& sinceStart) {
    QPointer<FrameWatch> frames = new FrameWatch(window, sinceStart);
    shell::AppServiceManager::instance().setHooks(
        {.windowManager = [&window, &sinceStart] { return setUpWindow(window, sinceStart); },
         .loadingAndToastStyle = [] { widgets::ZNSmartDialogUtils::installAppStyle(); },
         .networkListener = [] { return shell::NetworkListener::init(); },
         .firstFrame = [frames]() -> QCoro::Task<void> {
             if (!frames) co_return;
             auto painted = frames->firstFrame();
             co_await std::move(painted);
         }});
    routeSdkLog();
    // The program's own buttons tell assistive technology their names.
    widgets::installAccessibleButtons();
    installPrinterNotices();
    pages::installPrintDialogs();
    // With the developer switch on, print renders leave their canvases in the cache folder.
    pages::installCanvasSnapshots();
    // Sign-in, sign-out and the cloud's 401 answers go through the user holder.
    shell::UserSession::install();
    // The editor's fonts and materials come from the program's folders and database; its
    // toasts, loading overlay and picture dialogs from the window.
    editor::installProgramHooks();
    editor::installEditorProgramUi();
    editor::installFontFilePicker();
    editor::installSpreadsheets();
    // Closing a tab's transient interactions (undo, redo, reset) takes the caret away.
    model::KeyboardVisibilityStateShare::setFocusRemover([] { widgets::FocusActions::unfocus(); });
    // The main window's tabs, then the screens it opens.
    pages::installMainTabContents();
    pages::installCanvasScreens();
    pages::installVersionUpdate();
    pages::installAboutUs();
    // Twenty taps on the About footer open the debug panel, in every build.
    debug_panel::installDebugPanel();
    pages::installAppSettings();
    pages::installContactUs();
    pages::installFeedback();
    pages::installAccountScreens();
    library::installTemplateLibraryPages();
    pages::installImageWorkbench();
}

}  // namespace qm::app
