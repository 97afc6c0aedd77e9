#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <optional>

#include "core/http/auth_interceptor.h"
#include "core/settings/window_config.h"
#include "foundation/allocator_tuning.h"
#include "foundation/app_logger.h"
#include "pages/root/my_app.h"
#include "shell/app_service_manager.h"
#include "shell/network_listener.h"
#include "shell/user_sign_out.h"
#include "widgets/smart_dialog_utils.h"

namespace {

// Sizes the window from the primary display; the show is queued and not awaited, so the
// remaining start-up steps go on meanwhile.
QCoro::Task<void> setUpWindow(QMainWindow& window, const QElapsedTimer& sinceStart) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF display = screen ? QSizeF(screen->size()) : QSizeF(1920, 1080);
    const QSize defaultSize = qm::core::kWindowCalcDefaultSize(display).toSize();
    const QSize minSize = qm::core::kWindowMinSize(display).toSize();
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), display.toSize());
    QTimer::singleShot(0, &window, [&window, &sinceStart, defaultSize, minSize, available] {
        window.resize(defaultSize);
        QRect frame(QPoint(0, 0), defaultSize);
        frame.moveCenter(available.center());
        window.move(frame.topLeft());
        window.setMinimumSize(minSize);
        window.show();
        window.raise();
        window.activateWindow();
        qm::AppLogger::info(
            QStringLiteral("window shown %1 ms after start").arg(sinceStart.elapsed()));
    });
    co_return;
}

QCoro::Task<void> start(qm::pages::MyApp& window, const QElapsedTimer& sinceStart) {
    auto& manager = qm::shell::AppServiceManager::instance();
    manager.setHooks(
        {.windowManager = [&window, &sinceStart] { return setUpWindow(window, sinceStart); },
         .loadingAndToastStyle = [] { qm::widgets::ZNSmartDialogUtils::installAppStyle(); },
         .networkListener = [] { return qm::shell::NetworkListener::init(); }});
    // A sign-in the cloud no longer accepts goes back to the visitor, keeping the user's files.
    qm::core::AuthInterceptor::setTokenExpiredHandler(
        [] { (void)qm::shell::UserSignOut::tokenExpired(); });
    bool failed = false;
    try {
        co_await manager.initialize();
    } catch (...) {
        // Already logged by the manager; nothing past this point may run.
        failed = true;
    }
    if (failed) {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        co_return;
    }
    window.mount();
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    qm::AllocatorTuning::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark Desk"));
    QApplication::setOrganizationName(QStringLiteral("Quillmark"));
    qm::pages::MyApp window;
    window.setWindowTitle(QStringLiteral("Quillmark Desk"));
    // Kept alive until exit: its steps resume from the event loop.
    QCoro::Task<void> startup = start(window, sinceStart);
    return app.exec();
}
