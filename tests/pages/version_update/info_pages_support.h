#pragma once
// The real main window over a fake cloud on 127.0.0.1, with the running version fixed.

#include <QTest>
#include <memory>

#include "core/http/network_service.h"
#include "core/settings/global_params.h"
#include "pages/main_tab/home_screen.h"
#include "pages/main_tab/main_window_test_support.h"
#include "support/fake_cloud.h"
#include "widgets/dialogs/app_toast.h"

namespace qm::test {

class InfoPagesFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        // Home pages are built with the window; the builders find the services made below.
        installPages();
        MainWindowFixture::SetUp();
        // Made in the fixture's fresh home: a client made before it would not send.
        cloud = std::make_unique<FakeCloud>();
        net = std::make_unique<core::NetworkService>(QUrl(cloud->baseUrl()));
        // After the fixture's reset, which forgets the platform.
        core::GlobalParams::setPlatform(
            {.deviceIdentifier = [] { return QStringLiteral("device-42"); },
             .appVersion = []() -> QCoro::Task<QString> { co_return QStringLiteral("2.0.0"); },
             .systemVersion = []() -> QCoro::Task<QString> { co_return QStringLiteral("12"); },
             .systemType = QStringLiteral("Linux")});
        run(core::GlobalParams::init());
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        for (auto id : {pages::HomeEntry::feedback, pages::HomeEntry::contactUs})
            pages::HomeFunctionEntryData::installPage(id, nullptr);
        net.reset();
        cloud.reset();
    }
    virtual void installPages() {}
    // The home side bar's entry of that title, clicked.
    bool openHomeEntry(const QString& title) {
        for (QWidget* entry : app->findChildren<QWidget*>(QStringLiteral("homeEntry"))) {
            for (QLabel* label : entry->findChildren<QLabel*>()) {
                if (label->text() != title) continue;
                tap(entry, QPoint(20, 10));
                settle();
                return true;
            }
        }
        return false;
    }

    // Waits for something the event loop brings (an answer of the fake cloud).
    bool waitFor(const std::function<bool()>& condition) {
        const bool met = QTest::qWaitFor(condition, 5000);
        settle();
        return met;
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : cloud->requests) n += r.path == path ? 1 : 0;
        return n;
    }
    QString toastText() {
        auto* toast = widgets::AppToast::current();
        return toast ? toast->text() : QString();
    }
    QString topDialogName() {
        widgets::DialogRoute* route = topDialog();
        if (!route) return QString();
        for (const char* name : {"forcedUpdateDialog", "updatePromptDialog",
                                 "closeAfterUpdatePrompt", "appSettingsDialog", "aboutUsDialog"})
            if (route->findChild<QWidget*>(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        return QStringLiteral("other");
    }
    QString topDialogMessage() {
        widgets::DialogRoute* route = topDialog();
        auto* label = route ? route->findChild<QLabel*>(QStringLiteral("dialogMessage")) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    std::unique_ptr<FakeCloud> cloud;
    std::unique_ptr<core::NetworkService> net;
};

}  // namespace qm::test
