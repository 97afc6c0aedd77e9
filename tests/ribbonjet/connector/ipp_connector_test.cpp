// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/ipp_connector.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "foundation/async/clock.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"

namespace rj::connector {
namespace {

using enums::ConnectionState;

struct FakeBrowser : ipp::DnsSdBrowser {
    static inline FakeBrowser* last = nullptr;
    static inline int browses = 0;
    Listener listener;
    FakeBrowser() { last = this; }
    QCoro::Task<void> startBrowse(QString, Listener l) override {
        ++browses;
        listener = std::move(l);
        co_return;
    }
    QCoro::Task<void> stopBrowse() override { co_return; }
};

models::PrinterDeviceModel apRecord(int port) {
    auto record = IppConnector::toPrinterDeviceModel(
        ipp::IppDnsDevice("AP", "127.0.0.1", port, "Quillmark KC33", "u-1"));
    EXPECT_TRUE(record.has_value());
    return *record;
}

class IppConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::test::coreApp();
        templates::PrinterTemplatesUtil::init();
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* c = server_.nextPendingConnection()) c->deleteLater();
        });
        connector_ = std::make_shared<IppConnector>();
        sub_ = connector_->connectionStateStream().listen(
            [this](const ConnectionState& s) { states.push_back(s); });
    }
    // Fires the online check once and lets its probe end.
    void tick() {
        clock.advanceMs(IppConnector::kOnlineCheckMs);
        qm::test::drainEvents();
        qm::test::pumpUntil([&] { return !connector_->isCheckingOnline(); });
    }

    qm::FakeClock clock;
    qm::Clock::Override useClock{clock};
    QTcpServer server_;
    std::shared_ptr<IppConnector> connector_;
    std::vector<ConnectionState> states;
    qm::StreamSubscription sub_;
};

TEST_F(IppConnectorTest, ConnectProbesThePortAndDropsAfterFourFailures) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int deadPort = closed.serverPort();
    closed.close();
    auto refused = qm::test::awaitTask(connector_->connect(apRecord(deadPort)));
    EXPECT_EQ(refused.value, false);
    EXPECT_TRUE(states.empty());

    const int port = server_.serverPort();
    auto ok = qm::test::awaitTask(connector_->connect(apRecord(port)));
    ASSERT_EQ(ok.value, true);
    EXPECT_EQ(states, std::vector{ConnectionState::connected});

    // Off, on again: one failure is forgotten.
    server_.close();
    tick();
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, quint16(port)));
    tick();
    server_.close();
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(states.size(), 1u);
    EXPECT_TRUE(connector_->connectedPrinter().has_value());
    tick();  // the fourth failure in a row
    EXPECT_EQ(states.back(), ConnectionState::disconnected);
    EXPECT_FALSE(connector_->connectedPrinter().has_value());
}

TEST_F(IppConnectorTest, ScanReportsReachableClaimedPrintersOnce) {
    ipp::IppDnsDiscover::setBrowserFactory([] { return std::make_unique<FakeBrowser>(); });
    ipp::IppDnsDiscover::setNetworkSource([] {
        return std::vector<ipp::LocalNetwork>{{QHostAddress("127.0.0.1"), 8, 1, true}};
    });
    std::vector<models::PrinterDeviceModel> found;
    auto results = connector_->startScan().listen(
        [&](const models::PrinterDeviceModel& m) { found.push_back(m); });
    qm::test::drainEvents();
    ASSERT_TRUE(FakeBrowser::last);
    const int port = server_.serverPort();
    const auto announce = [&](const char* uuid, const char* ty, int p) {
        FakeBrowser::last->listener(
            {"AP", "ap.local", p, {"127.0.0.1"}, {{{"UUID", uuid}, {"ty", ty}}}, 1},
            ipp::DnsSdChange::found);
        qm::test::drainEvents();
    };
    announce("u-1", "Quillmark KC33", port);
    ASSERT_TRUE(qm::test::pumpUntil([&] { return found.size() == 1; }));
    announce("u-1", "Quillmark KC33", port);  // the same printer again
    announce("u-2", "Unknown Model", port);   // no template claims it
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const int deadPort = closed.serverPort();
    closed.close();
    announce("u-3", "Quillmark KC33", deadPort);  // does not answer
    qm::test::drainEvents();
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ippDeviceModel->uuid, "u-1");
    EXPECT_EQ(found[0].ippDeviceModel->port, port);

    // A printer found before anyone listens reaches the first listener.
    const int browses = FakeBrowser::browses;
    auto view = connector_->startScan();
    ASSERT_TRUE(qm::test::pumpUntil([&] { return FakeBrowser::browses > browses; }));
    announce("u-9", "Quillmark KC33", port);
    const auto has = [](const std::vector<models::PrinterDeviceModel>& list, const char* uuid) {
        return std::any_of(list.begin(), list.end(), [&](const models::PrinterDeviceModel& m) {
            return m.ippDeviceModel->uuid == uuid;
        });
    };
    ASSERT_TRUE(qm::test::pumpUntil([&] { return has(found, "u-9"); }));
    std::vector<models::PrinterDeviceModel> late;
    auto lateSub = view.listen([&](const models::PrinterDeviceModel& m) { late.push_back(m); });
    ASSERT_TRUE(qm::test::pumpUntil([&] { return has(late, "u-9"); }));
    EXPECT_FALSE(has(late, "u-3"));
    qm::test::awaitTask(connector_->stopScan().then([] { return 0; }));
    ipp::IppDnsDiscover::setBrowserFactory({});
}

}  // namespace
}  // namespace rj::connector
