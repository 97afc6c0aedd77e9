// The printer list against a real network: an avahi daemon on the loopback interface (its own
// configuration, a private D-Bus as its system bus) announces ippeveprinter, the list shows the
// printer the IPP connector found, a click connects it, and a label printed through the preview
// arrives in the printer's spool as PWG raster. The client finds the standard IPP dialect from
// the printer's own answers. Needs root for the daemon; skipped otherwise. With QM_SHOTS_DIR set
// the list and the preview are saved there as pictures.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QStandardPaths>
#include <QThreadPool>

#include "core/state/printer_sdk.h"
#include "foundation/app_logger.h"
#include "pages/print/print_dialogs.h"
#include "pages/print/print_dialogs_test_support.h"
#include "print_job/print_job_test_support.h"
#include "ribbonjet/commands/ipp_eve_peer.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/ipp_connector.h"
#include "ribbonjet/ipp/avahi/avahi_browser.h"
#include "ribbonjet/printer_info_template/local_support_printer.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/navigator.h"

using namespace qm;
using rj::commands::Ribbonjet;

namespace {

template <class F>
bool waitFor(F done, int ms = 30000) {
    return pages::test::waitFor(done, ms);
}

void shoot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("QM_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    waitFor([] { return false; }, 300);
    w->grab().save(QDir(dir).filePath(name));
}

class IppPrinterListOnAvahi : public ::testing::Test {
protected:
    void SetUp() override {
        qm::test::widgetApp();
        if (!rj::commands::test::IppEvePeer::canAnnounce() ||
            QStandardPaths::findExecutable("ippeveprinter", {"/usr/sbin"}).isEmpty())
            GTEST_SKIP() << "needs root, avahi-daemon and ippeveprinter";
        peer_ = std::make_unique<rj::commands::test::IppEvePeer>(
            "ATTR text printer-make-and-model \"TOVIX KC33\"\n"
            "ATTR keyword media-supported \"oe_40x30mm_40x30mm\"\n"
            "ATTR keyword media-default \"oe_40x30mm_40x30mm\"\n"
            "ATTR collection media-size-supported "
            "{MEMBER integer x-dimension 4000 MEMBER integer y-dimension 3000}\n"
            "ATTR keyword media-col-supported \"media-size\",\"media-left-margin\","
            "\"media-bottom-margin\",\"media-right-margin\",\"media-top-margin\"\n"
            "ATTR text printer-firmware-string-version \"3.1.4\"\n"
            "ATTR text printer-serial-number \"QM123456\"\n"
            "ATTR resolution pwg-raster-document-resolution-supported 200dpi\n"
            "ATTR keyword pwg-raster-document-type-supported sgray_8\n",
            rj::commands::test::IppEvePeer::Announce::onLoopback);
        ASSERT_TRUE(peer_->ready()) << peer_->failure().toStdString();
        port_ = peer_->port();

        // The program's own set-up of the network transport.
        rj::commands::NetworkIppPrinter::install();
        rj::ipp::AvahiBrowser::install();
        // The connectors the program installs, the IPP one among them.
        Ribbonjet::rjConnectors().reset();
        Ribbonjet::rjConnectors().installPlatformConnectors();
        // QM_TEST_LOG=1 shows the program's log.
        if (qEnvironmentVariableIsSet("QM_TEST_LOG")) {
            AppLogger::setEnabled(true);
            AppLogger::setSink(
                [](AppLogger::Level, const QString& l) { fprintf(stderr, "%s\n", qPrintable(l)); });
        }
        core::PrinterBlocDeps deps;
        deps.sdk = std::make_shared<core::RibbonjetSdk>();
        deps.showErrorToast = [this](const QString& t) { errors_ << t; };
        printers_ = std::make_unique<core::PrinterBloc>(deps);
        ASSERT_TRUE(waitFor([this] { return printers_->state().version > 0; }));
        // The models this computer supports, as the program's start-up fills the registry.
        rj::templates::PrinterTemplatesUtil::init(
            rj::templates::LocalSupportPrinterExt::hostSupportPrinters());
    }
    void TearDown() override {
        if (printers_) {
            qm::test::Running<bool> done([]() -> QCoro::Task<bool> {
                co_await Ribbonjet::disconnect();
                co_return true;
            }());
            done.wait();
            printers_.reset();
            QThreadPool::globalInstance()->waitForDone();
        }
        AppLogger::setSink({});
        Ribbonjet::rjConnectors().reset();
        rj::ipp::IppDnsDiscover::setBrowserFactory({});
        peer_.reset();
    }
    QString spool() const { return peer_->spool(); }

    std::unique_ptr<rj::commands::test::IppEvePeer> peer_;
    int port_ = 0;
    std::unique_ptr<core::PrinterBloc> printers_;
    QStringList errors_;
};

TEST_F(IppPrinterListOnAvahi, TheListFindsTheAnnouncedPrinterAndALabelPrintsToIt) {
    widgets::Navigator navigator;
    navigator.resize(1200, 800);
    navigator.setHome(new QLabel(QStringLiteral("home")));
    navigator.show();
    widgets::AppNavigator::globalNavigatorKey().attach(&navigator);
    struct Detach {
        ~Detach() { widgets::AppNavigator::globalNavigatorKey().detach(); }
    } detach;

    auto* list = new pages::PrinterActionsDialog(printers_.get(), nullptr);
    // Printers found over IPP are listed under the network tab.
    list->setCurrentTab(pages::PrinterActionsDialog::PrinterTab::network);
    list->resize(720, 470);
    list->show();
    if (printers_->state().isBTScanning != std::optional<bool>(true))
        printers_->add(core::PrinterEventStartScan{});
    const auto row = [&]() -> int {
        for (int i = 0; i < list->list()->count(); ++i) {
            if (list->list()->item(i)->text().contains(QStringLiteral("LabelTest"))) return i;
        }
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return row() >= 0; })) << peer_->log().toStdString();
    const auto found = printers_->state().scanResults;
    const auto it = std::find_if(found->begin(), found->end(), [&](const auto& p) {
        return p.ippDeviceModel && p.ippDeviceModel->port == port_;
    });
    ASSERT_NE(it, found->end());
    EXPECT_EQ(it->ippDeviceModel->host, "127.0.0.1");
    shoot(list, QStringLiteral("ipp_printer_list_found.png"));

    emit list->list()->itemClicked(list->list()->item(row()));
    ASSERT_TRUE(waitFor([&] { return printers_->state().connectedPrinter.has_value(); }))
        << errors_.join(", ").toStdString();
    ASSERT_TRUE(waitFor([&] {
        const int r = row();
        return r >= 0 && list->list()->item(r)->text().contains(QStringLiteral("[Connected]"));
    }));
    shoot(list, QStringLiteral("ipp_printer_list_connected.png"));
    delete list;

    const auto store = pages::test::defaultSettingStore();
    auto renders = std::make_shared<int>(0);
    auto* preview = new pages::PrintPreviewDialog({print::test::labelItem(40, 30, renders)},
                                                  printers_.get(), store, nullptr);
    preview->resize(816, 500);
    preview->show();
    ASSERT_TRUE(waitFor([&] {
        return preview->preview()->state().kind == print::PrintPreviewState::Kind::normal;
    }));
    shoot(preview, QStringLiteral("ipp_print_preview.png"));
    QWidget* progress = nullptr;
    preview->onProgressOpened = [&](QWidget* w) { progress = w; };
    auto printing = preview->startPrint();
    ASSERT_TRUE(waitFor([&] { return progress != nullptr; }));
    const auto documents = [&] { return QDir(spool()).entryList({"*.pwg"}, QDir::Files); };
    ASSERT_TRUE(waitFor([&] { return !documents().isEmpty(); }, 60000))
        << peer_->log().toStdString() << errors_.join(", ").toStdString();
    QFile pwg(QDir(spool()).filePath(documents().front()));
    ASSERT_TRUE(waitFor([&] { return pwg.size() > 1800; }));
    ASSERT_TRUE(pwg.open(QIODevice::ReadOnly));
    const QByteArray head = pwg.read(4 + 1796);
    ASSERT_EQ(head.size(), 4 + 1796);
    EXPECT_EQ(head.left(4), QByteArray("RaS2"));
    // The printer lists 200 dpi only: the label is drawn again at 200 dpi, 40 mm across (its
    // 113 points) and at most 30 mm long, in whole dots upwards as every page is.
    const auto be32 = [&](int at) {
        return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
               (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
    };
    EXPECT_EQ(be32(4 + 276), 200u);
    EXPECT_EQ(be32(4 + 352), 113u);
    EXPECT_EQ(be32(4 + 372), 315u);
    EXPECT_GT(be32(4 + 376), 0u);
    EXPECT_LE(be32(4 + 376), quint32(std::ceil(30 * 200 / 25.4)));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(", ").toStdString();
    delete preview;
}

}  // namespace
