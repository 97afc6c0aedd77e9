// The printer list's pictures and scan icon: a model's cloud picture comes through the icon
// cache from a local HTTP server, once for every view that shows it, with the local picture
// while it loads and whenever it cannot be had; the refresh icon turns while a scan runs.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <span>

#include "core/state/printer_sdk.h"
#include "l10n/translate_keys.h"
#include "pages/print/print_dialogs.h"
#include "pages/print/printer_icon_widget.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/fake_cloud.h"
#include "support/widget_app.h"
#include "widgets/helpers/network_cache_image.h"
#include "widgets/loaders/loader_views.h"

using namespace qm;
using namespace qm::pages;
using rj::commands::Ribbonjet;

namespace {

const QColor kCloudColour(200, 30, 40);

template <class F>
bool waitForPictures(F done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

QByteArray pngOf(QColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// A model whose template names a cloud picture, or none.
rj::models::PrinterInfoTemplatePtr modelWithPicture(const QString& name,
                                                    std::optional<QString> serverIconPath) {
    rj::models::PrinterInfoTemplateFields f =
        rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL, name)->fields();
    f.serverIconPath = std::move(serverIconPath);
    return std::make_shared<const rj::models::BasePrinterInfoTemplate>(f);
}

rj::models::PrinterDeviceModel printerOf(rj::models::PrinterInfoTemplatePtr model) {
    rj::models::PrinterDeviceModel p(std::move(model), {rj::enums::ConnectType::socket});
    p.socketDeviceModel = rj::models::SocketDeviceModel{QStringLiteral("10.0.0.9"), 9100,
                                                        p.printerInfoTemplate().customerName()};
    return p;
}

bool settled(const PrinterIconWidget& icon) {
    return icon.networkImage() &&
           icon.networkImage()->state() != widgets::NetworkCacheImage::State::pending;
}

class PrinterListPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::test::widgetApp();
        ASSERT_TRUE(cache_.isValid());
        // The icon cache lives under the user's cache folder: this test's own.
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        server_ = std::make_unique<qm::test::FakeCloud>();
        server_->answer("GET", QStringLiteral("/icons/m1.png"),
                        {.status = 200, .body = pngOf(kCloudColour), .contentType = "image/png"});
        server_->answer("GET", QStringLiteral("/icons/list.png"),
                        {.status = 200, .body = pngOf(kCloudColour), .contentType = "image/png"});
        server_->answer("GET", QStringLiteral("/icons/missing.png"),
                        {.status = 404, .body = "no", .contentType = "text/plain"});
        server_->answer(
            "GET", QStringLiteral("/icons/junk.png"),
            {.status = 200, .body = "GIF89a but not really", .contentType = "image/png"});
        server_->answer("GET", QStringLiteral("/icons/slow.png"), {.hold = true});
    }
    void TearDown() override {
        if (printers_) {
            printers_.reset();
            QThreadPool::globalInstance()->waitForDone();
            Ribbonjet::rjConnectors().reset();
            rj::templates::PrinterTemplatesUtil::init();
        }
    }
    QString url(const char* path) const { return server_->baseUrl() + QString::fromLatin1(path); }
    int hits(const QString& path) const {
        int n = 0;
        for (const auto& r : server_->requests) n += r.path == path ? 1 : 0;
        return n;
    }
    // The printer holder over the program's SDK, with a scripted transport for the flags.
    void startHolder() {
        Ribbonjet::rjConnectors().reset();
        Ribbonjet::rjConnectors().socketConnector = link_;
        core::PrinterBlocDeps deps;
        deps.sdk = std::make_shared<core::RibbonjetSdk>();
        printers_ = std::make_unique<core::PrinterBloc>(deps);
        ASSERT_TRUE(waitForPictures([this] { return printers_->state().version > 0; }));
    }

    QTemporaryDir cache_;
    std::unique_ptr<qm::test::FakeCloud> server_;
    std::shared_ptr<rj::commands::test::FakeConnector> link_ =
        std::make_shared<rj::commands::test::FakeConnector>(rj::enums::ConnectType::socket);
    std::unique_ptr<core::PrinterBloc> printers_;
};

// The cloud picture where it can be had, the model's local picture otherwise.
TEST_F(PrinterListPicturesTest, TheCloudPictureOrTheLocalOne) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString offline =
        QStringLiteral("http://127.0.0.1:%1/icons/m1.png").arg(closed.serverPort());
    closed.close();
    const struct {
        const char* what;
        QString address;
        bool shown;
    } cases[] = {
        {"picture", url("/icons/m1.png"), true},
        {"not found", url("/icons/missing.png"), false},
        {"bytes that are no picture", url("/icons/junk.png"), false},
        {"offline", offline, false},
    };
    PrinterIconWidget plain(40);
    plain.setPrinter(printerOf(modelWithPicture(QStringLiteral("PIC"), std::nullopt)));
    EXPECT_EQ(plain.networkImage(), nullptr);
    const QImage local = plain.rendered();
    // Rounded corners of 10: the corner itself stays clear.
    EXPECT_EQ(qAlpha(local.pixel(0, 0)), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterIconWidget icon(40);
        icon.setPrinter(printerOf(modelWithPicture(QStringLiteral("PIC"), c.address)));
        EXPECT_EQ(icon.serverIconPath(), std::optional<QString>(c.address));
        ASSERT_TRUE(waitForPictures([&] { return settled(icon); }));
        const QImage shown = icon.rendered();
        if (c.shown) {
            EXPECT_EQ(icon.networkImage()->state(), widgets::NetworkCacheImage::State::shown);
            EXPECT_EQ(shown.pixelColor(20, 20).rgb(), kCloudColour.rgb());
            EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(shown.pixel(20, 0)), 255);
        } else {
            EXPECT_EQ(icon.networkImage()->state(), widgets::NetworkCacheImage::State::failed);
            EXPECT_EQ(shown, local);
        }
    }

    // While the answer is on its way, the local picture shows.
    PrinterIconWidget waiting(40);
    waiting.setPrinter(printerOf(modelWithPicture(QStringLiteral("PIC"), url("/icons/slow.png"))));
    ASSERT_TRUE(waitForPictures([&] { return hits(QStringLiteral("/icons/slow.png")) == 1; }));
    EXPECT_FALSE(settled(waiting));
    EXPECT_EQ(waiting.rendered(), local);

    // Each printer shows its own picture: one without an address its model's local one, not
    // the cloud picture of the printer before; another address replaces it.
    PrinterIconWidget kept(60);
    kept.setPrinter(printerOf(modelWithPicture(QStringLiteral("PIC"), url("/icons/m1.png"))));
    ASSERT_TRUE(waitForPictures([&] { return settled(kept); }));
    EXPECT_EQ(kept.networkImage()->state(), widgets::NetworkCacheImage::State::shown);
    PrinterIconWidget own(60);
    own.setPrinter(printerOf(modelWithPicture(QStringLiteral("OTHER"), std::nullopt)));
    for (const std::optional<QString>& none :
         {std::optional<QString>(), std::optional(QString())}) {
        kept.setPrinter(printerOf(modelWithPicture(QStringLiteral("OTHER"), none)));
        EXPECT_EQ(kept.serverIconPath(), std::nullopt);
        EXPECT_EQ(kept.networkImage(), nullptr);
        EXPECT_EQ(kept.rendered(), own.rendered());
    }
    kept.setPrinter(printerOf(modelWithPicture(QStringLiteral("OTHER"), url("/icons/junk.png"))));
    EXPECT_EQ(kept.serverIconPath(), std::optional<QString>(url("/icons/junk.png")));
    ASSERT_TRUE(waitForPictures([&] { return settled(kept); }));
    EXPECT_EQ(kept.networkImage()->state(), widgets::NetworkCacheImage::State::failed);
}

// Two printer lists show the same model's picture: it is fetched once and drawn in both.
TEST_F(PrinterListPicturesTest, TwoListsFetchThePictureOnceAndDrawIt) {
    startHolder();
    const auto model = modelWithPicture(QStringLiteral("PIC"), url("/icons/list.png"));
    rj::templates::PrinterTemplatesUtil::addPrinterInfoTemplates(
        std::span<const rj::models::PrinterInfoTemplatePtr>(&model, 1));
    NetworkPrinterStore store;
    store.load = [] {
        return std::vector<rj::models::SocketDeviceModel>{
            rj::models::SocketDeviceModel{QStringLiteral("10.0.0.9"), 9100, QStringLiteral("PIC")}};
    };
    store.save = [](const std::vector<rj::models::SocketDeviceModel>&) { return true; };
    auto pictureOf = [](PrinterActionsDialog& list) -> PrinterIconWidget* {
        for (int i = 0; i < list.list()->count(); ++i) {
            QWidget* row = list.list()->itemWidget(list.list()->item(i));
            if (auto* icon = row ? row->findChild<PrinterIconWidget*>() : nullptr) return icon;
        }
        return nullptr;
    };
    PrinterActionsDialog first(printers_.get(), nullptr, nullptr, store);
    PrinterActionsDialog second(printers_.get(), nullptr, nullptr, store);
    for (PrinterActionsDialog* list : {&first, &second}) {
        list->setCurrentTab(PrinterActionsDialog::PrinterTab::network);
        list->resize(720, 470);
        list->show();
    }
    for (PrinterActionsDialog* list : {&first, &second}) {
        ASSERT_TRUE(waitForPictures([&] {
            PrinterIconWidget* icon = pictureOf(*list);
            return icon && settled(*icon);
        }));
        PrinterIconWidget* icon = pictureOf(*list);
        EXPECT_EQ(icon->networkImage()->state(), widgets::NetworkCacheImage::State::shown);
        EXPECT_EQ(icon->rendered().pixelColor(20, 20).rgb(), kCloudColour.rgb());
    }
    EXPECT_EQ(hits(QStringLiteral("/icons/list.png")), 1);
}

// The refresh icon at the end of the tab bar turns while a scan runs and is upright after.
TEST_F(PrinterListPicturesTest, TheRefreshIconTurnsWhileAScanRuns) {
    startHolder();
    PrinterActionsDialog list(printers_.get(), nullptr, nullptr, NetworkPrinterStore{});
    list.resize(720, 470);
    list.show();
    widgets::RotatingWidget* icon = list.refreshIcon();
    ASSERT_NE(icon, nullptr);
    auto* button = list.findChild<QPushButton*>(QStringLiteral("refreshButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().isEmpty());
    // At the bar's right end, level with the tabs.
    EXPECT_GT(button->geometry().left(), list.tabBar()->geometry().right());
    EXPECT_LT(button->geometry().top(), list.tabBar()->geometry().bottom());
    EXPECT_FALSE(icon->isRotating());
    // Its tooltip says what a tap does, as its accessible name does.
    EXPECT_EQ(button->toolTip(), l10n::translate(QStringLiteral("Refresh")));

    link_->setScanning(true);
    ASSERT_TRUE(waitForPictures(
        [&] { return printers_->state().isBTScanning == std::optional<bool>(true); }));
    EXPECT_TRUE(icon->isRotating());
    EXPECT_EQ(button->toolTip(), l10n::translate(QStringLiteral("Stop")));
    EXPECT_EQ(button->accessibleName(), button->toolTip());

    link_->setScanning(false);
    ASSERT_TRUE(waitForPictures(
        [&] { return printers_->state().isBTScanning == std::optional<bool>(false); }));
    EXPECT_FALSE(icon->isRotating());
    EXPECT_EQ(icon->turn(), 0);
}

}  // namespace
