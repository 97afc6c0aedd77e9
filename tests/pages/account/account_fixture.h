/*
 * Starts the program for one test from the bottom up: the fake cloud, a network client on its
 * address, the shared services that get a plain pointer to that client, and last the window.
 * TearDown takes this apart from the window down, so nothing is left pointing at a freed object. A
 * test scripts answers, drives the widgets, calls settle to let the work run, and then looks at
 * the recorded requests, the captured log or the files on disk.
 */
#pragma once
// The real root view with the account screens installed, the program's sign-in steps and
// per-user database under a temporary home, the account client pointed at a fake cloud on
// 127.0.0.1 and the clock replaced by a fake one. The log is captured.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "core/http/network_service.h"
#include "core/settings/global_params.h"
#include "core/settings/storage_service.h"
#include "core/state/user_bloc.h"
#include "foundation/app_logger.h"
#include "foundation/async/clock.h"
#include "l10n/translate_keys.h"
#include "pages/account/account_forms.h"
#include "pages/account/account_page_util.h"
#include "pages/account/account_support.h"
#include "pages/account/email_pages.h"
#include "pages/account/login_with_qr_page.h"
#include "pages/main_tab/main_tab_hooks.h"
#include "pages/root/my_app.h"
#include "services/info_services.h"
#include "shell/global_callbacks.h"
#include "shell/user_session.h"
#include "support/await_task.h"
#include "support/fake_cloud.h"
#include "support/user_db_test_support.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/context_bloc_ext.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/widget_test_support.h"

namespace qm::test {

// Takes its text by value because a coroutine keeps its parameters in its own frame; a reference
// to a temporary could dangle.
inline QCoro::Task<QString> readyText(QString v) {
    co_return v;
}

inline QByteArray userJson(std::int64_t id, const QString& nick) {
    return QStringLiteral(R"({"userId":%1,"uuid":"u-%1","userName":"user%1@example.com",)"
                          R"("nickName":"%2","email":"user%1@example.com"})")
        .arg(id)
        .arg(nick)
        .toUtf8();
}

inline QByteArray loginAnswer(std::int64_t id, const QString& token, const QString& nick) {
    return "{\"code\":200,\"msg\":\"ok\",\"data\":{\"token\":\"" + token.toUtf8() +
           "\",\"user\":" + userJson(id, nick) + "}}";
}

class AccountFixture : public UserDbTest {
protected:
    void SetUp() override {
        widgetApp();
        UserDbTest::SetUp();
        cloud = std::make_unique<FakeCloud>();
        // The device values are fixed before GlobalParams::init runs, so that requests do not
        // depend on the machine.
        core::GlobalParams::setPlatform(
            {.deviceIdentifier = [] { return QStringLiteral("device-7"); },
             .appVersion = [] { return readyText(QStringLiteral("2.4.0")); },
             .systemVersion = [] { return readyText(QStringLiteral("6.1")); },
             .systemType = QStringLiteral("Linux")});
        run(core::GlobalParams::init());
        services::ServerLogService::setDeviceInfoSource(
            []() -> QCoro::Task<std::optional<services::ServerLogService::DeviceInfo>> {
                co_return services::ServerLogService::DeviceInfo{QStringLiteral("Desk PC"),
                                                                 QStringLiteral("Linux 6")};
            });
        net = std::make_unique<core::NetworkService>(QUrl(cloud->baseUrl()));
        pages::AccountSupport::setNetworkService(net.get());
        shell::GlobalCallbacks::instance().reset();
        shell::GlobalCallbacks::instance().setNetworkService(net.get());
        shell::UserSession::install();
        // Remembered so that TearDown can put the logger back as it was.
        logWasEnabled = AppLogger::isEnabled();
        AppLogger::setEnabled(true);
        AppLogger::setSink([this](AppLogger::Level, const QString& line) { log << line; });

        // Emptied before the account screens are installed; doing it afterwards would drop any
        // hook they set. The version check is then replaced by one that answers true at once.
        pages::MainTabHooks::current() = {};
        pages::installAccountScreens();
        auto& hooks = pages::MainTabHooks::current();
        hooks.checkVersion = [](QWidget*, bool) -> QCoro::Task<bool> { co_return true; };
        // Runs before the services and the window start, so what an override stores is already
        // there when they first look.
        beforeMount();
        initServices();
        app = std::make_unique<pages::MyApp>();
        app->resize(1400, 900);
        app->mount();
        app->show();
        QApplication::setActiveWindow(app.get());
        shell::UserSession::attach(users());
        ASSERT_TRUE(pumpUntil([&] { return users().isInitialized(); }));
        settle();
    }
    void TearDown() override {
        // The window goes first, while the client and the cloud still exist, and its deferred
        // deletions are run. The shared pointers to the client are cleared before net is freed,
        // and the log sink is dropped because it captures this.
        app.reset();
        drainEvents();
        pages::MainTabHooks::current() = {};
        pages::AccountSupport::setNetworkService(nullptr);
        AppLogger::setSink({});
        AppLogger::setEnabled(logWasEnabled);
        shell::UserSession::reset();
        shell::GlobalCallbacks::instance().reset();
        services::ServerLogService::setDeviceInfoSource({});
        net.reset();
        cloud.reset();
        UserDbTest::TearDown();
    }
    // A stored sign-in from an earlier run, before the window starts.
    virtual void beforeMount() {}

    static void drainEvents() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone leaves deleteLater objects waiting when no event loop is running, so
        // their deletion is asked for by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Lets queued work and loopback requests run their course, the fake clock moved by ms.
    void settle(int ms = 100) {
        // Sockets need real time, so events are pumped for 150 ms whatever ms is. Only then does
        // the fake clock move, and the last drain runs what became due.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        clock.advanceMs(ms);
        drainEvents();
    }

    core::UserBloc& users() { return widgets::ContextBlocExt::userBloc(app->navigator()); }
    // Null when the top route is not a dialog.
    widgets::DialogRoute* topDialog() {
        return qobject_cast<widgets::DialogRoute*>(app->navigator()->topRoute());
    }
    // The first visible match in the window, or null; hidden widgets of the same type are passed
    // over.
    template <class T>
    T* shown() {
        for (T* w : app->findChildren<T*>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Sends key events as a user would, and does not clear text that is already in the field.
    static void type(widgets::AppTextField* field, const QString& text) {
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
    }
    int count(const QString& path) const {
        int n = 0;
        for (const auto& r : cloud->requests) n += r.path == path ? 1 : 0;
        return n;
    }
    std::vector<RecordedRequest> requestsTo(const QString& path) const {
        std::vector<RecordedRequest> out;
        for (const auto& r : cloud->requests)
            if (r.path == path) out.push_back(r);
        return out;
    }
    QString toastText() const {
        auto* t = widgets::AppToast::current();
        return t ? t->text() : QString();
    }
    // Every file under the temporary home, read whole, for secrets that must not be there.
    QStringList filesHolding(const QByteArray& secret) {
        // The storage is closed while the files are read and opened again before returning, so the
        // test can go on using it.
        core::StorageService::instance().close();
        QStringList found;
        QDirIterator it(homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // Looks for the exact bytes; a file that cannot be opened is skipped.
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret)) found << f.fileName();
        }
        core::StorageService::instance().open();
        return found;
    }
    bool logHolds(const QString& secret) const {
        for (const QString& line : log)
            if (line.contains(secret)) return true;
        return false;
    }

    FakeClock clock;
    // Declared after clock because it refers to it: members are destroyed in reverse order, so the
    // override ends first.
    Clock::Override useClock{clock};
    std::unique_ptr<FakeCloud> cloud;
    std::unique_ptr<core::NetworkService> net;
    std::unique_ptr<pages::MyApp> app;
    QStringList log;
    bool logWasEnabled = false;
};

}  // namespace qm::test
