#pragma once
// The raw TCP transport: one client connection to the printer's host and port (from the
// device record's socket record), bytes written with the share that has left reported, and
// the bytes that arrive. It has no discovery.

#include <QPointer>
#include <deque>
#include <memory>

#include "foundation/async/pending.h"
#include "ribbonjet/connector/base_connector.h"

class QTcpSocket;

namespace rj::connector {

class SocketConnector : public BaseConnector {
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kCloseWaitMs = 2000;

    // The process-wide instance the registry lists.
    static std::shared_ptr<SocketConnector> instance();

    SocketConnector();
    ~SocketConnector() override;
    SocketConnector(const SocketConnector&) = delete;
    SocketConnector& operator=(const SocketConnector&) = delete;

    // An open socket is closed first: a connector serves one link.
    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;

    qm::Stream<models::PrinterDeviceModel> startScan() override {
        return closedStream<models::PrinterDeviceModel>();
    }
    qm::Stream<bool> isScanning() override { return valueStream<bool>(false); }

    // Progress from 0 to 100 as the bytes leave; PrinterDisconnectException when there is no
    // open socket or it closes before every byte left.
    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override { return read_.stream(); }
    qm::Stream<enums::ConnectionState> connectionStateStream() override { return state_.stream(); }
    enums::ConnectType connectorType() const override { return enums::ConnectType::socket; }

    bool isConnected() const;

private:
    struct Write {
        qm::StreamController<double> progress;
        qint64 total = 0;
        qint64 written = 0;
    };

    void initSubscription(QTcpSocket* socket);
    void onBytesWritten(QTcpSocket* socket, qint64 n);
    // The link is gone: forget the socket, fail the writes still open, report disconnected.
    void onSocketClose(QTcpSocket* socket);
    void failWrites();

    QPointer<QTcpSocket> socket_;
    std::deque<std::shared_ptr<Write>> writes_;
    qm::Pending<void> closed_;  // completed when the open socket goes
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
