// Discovery end to end: an avahi daemon on the loopback interface (a private D-Bus as its
// system bus) carries ippeveprinter's announcement to the IPP connector, and the printer
// found answers at the address it announced. Needs root for the daemon; skipped otherwise.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "commands_test_support.h"
#include "ipp_eve_peer.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "ribbonjet/connector/ipp_connector.h"
#include "ribbonjet/ipp/avahi/avahi_browser.h"
#include "ribbonjet/ipp/windows_ipp_mdns_discover.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::commands {
namespace {

class AvahiOnLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        qm::test::coreApp();
        if (!test::IppEvePeer::canAnnounce()) GTEST_SKIP() << "needs root and avahi-daemon";
        peer_ = std::make_unique<test::IppEvePeer>(
            "ATTR text printer-make-and-model \"Quillmark KC33\"\n"
            "ATTR keyword media-supported \"oe_40x30mm_40x30mm\"\n"
            "ATTR collection media-size-supported "
            "{MEMBER integer x-dimension 4000 MEMBER integer y-dimension 3000}\n"
            "ATTR keyword media-col-supported \"media-size\",\"media-left-margin\","
            "\"media-bottom-margin\",\"media-right-margin\",\"media-top-margin\"\n",
            test::IppEvePeer::Announce::onLoopback);
        ASSERT_TRUE(peer_->ready()) << peer_->failure().toStdString();
        port_ = peer_->port();
    }
    void TearDown() override { ipp::IppDnsDiscover::setBrowserFactory({}); }

    std::unique_ptr<test::IppEvePeer> peer_;
    int port_ = 0;
};

TEST_F(AvahiOnLoopback, TheAnnouncedPrinterIsFoundAndAnswers) {
    templates::PrinterTemplatesUtil::init();
    ipp::AvahiBrowser::install();
    auto connector = std::make_shared<connector::IppConnector>();
    std::vector<models::PrinterDeviceModel> found;
    auto sub = connector->startScan().listen(
        [&](const models::PrinterDeviceModel& m) { found.push_back(m); });
    ASSERT_TRUE(qm::test::pumpUntil([&] {
        return std::any_of(found.begin(), found.end(),
                           [&](const auto& m) { return m.ippDeviceModel->port == port_; });
    })) << peer_->log().toStdString();
    const auto it = std::find_if(found.begin(), found.end(),
                                 [&](const auto& m) { return m.ippDeviceModel->port == port_; });
    EXPECT_EQ(it->ippDeviceModel->host, "127.0.0.1");
    EXPECT_EQ(it->ippDeviceModel->ty, "Quillmark KC33");
    EXPECT_FALSE(it->ippDeviceModel->uuid.isEmpty());
    qm::test::awaitTask(connector->stopScan().then([] { return 0; }));

    // The standard dialect reaches it at the address it announced.
    NetworkIppPrinter client(ipp::IppTarget{it->ippDeviceModel->host, it->ippDeviceModel->port,
                                            ipp::IppDialect::standard});
    const auto state = qm::test::awaitTask(client.getPrinterState());
    ASSERT_TRUE(state.value && state.value->has_value());
    EXPECT_EQ((*state.value)->printerState, IppPrinterState::idle);
}

// Our own query, asked on the loopback interface, answered by avahi: the answer read by the
// multicast discovery names the printer ippeveprinter announced.
TEST_F(AvahiOnLoopback, AvahisAnswerToOurQueryNamesThePrinter) {
    const int lo = QNetworkInterface::interfaceIndexFromName("lo");
    ASSERT_GT(lo, 0);
    ipp::WindowsIppMdnsDiscover discover([lo] {
        return std::vector<ipp::LocalNetwork>{{QHostAddress("127.0.0.1"), 8, lo, true}};
    });
    std::vector<ipp::DiscoveredIppService> seen;
    auto sub = discover.eventStream().listen(
        [&](const ipp::DiscoveredIppService& s) { seen.push_back(s); });
    QUdpSocket asker;
    ASSERT_TRUE(asker.bind(QHostAddress::LocalHost, 0));
    asker.setMulticastInterface(QNetworkInterface::interfaceFromIndex(lo));
    QObject::connect(&asker, &QUdpSocket::readyRead, &asker, [&] {
        while (asker.hasPendingDatagrams()) {
            const QNetworkDatagram d = asker.receiveDatagram();
            discover.handleDatagram(d.data(), d.senderAddress(), lo);
        }
    });
    const auto found = [&] {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const auto& s) { return s.port == port_; });
    };
    // The printer registers a moment after it starts: ask again until it is answered.
    qm::Timer again = qm::Timer::periodic(500, [&] {
        asker.writeDatagram(ipp::DnsPacket::buildQuery(true), QHostAddress("224.0.0.251"), 5353);
    });
    ASSERT_TRUE(qm::test::pumpUntil(found)) << peer_->log().toStdString();
    const auto it =
        std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.port == port_; });
    EXPECT_EQ(it->name, "LabelTest");
    EXPECT_EQ(it->host, "127.0.0.1");
    EXPECT_EQ(it->ty, "Quillmark KC33");
    EXPECT_FALSE(it->uuid.isEmpty());
    EXPECT_EQ(it->txt.at("UUID"), it->uuid);
}

}  // namespace
}  // namespace rj::commands
