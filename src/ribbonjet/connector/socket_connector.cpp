// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/socket_connector.h"

#include <QTcpSocket>
#include <stdexcept>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/models/uint8_list_ext.h"

namespace rj::connector {

using models::RJLogger;

// Carries one TCP link at a time and reports its progress, data and state as streams. connect
// opens a socket, waits for the first of success, error or timeout, and then initSubscription
// attaches the handlers that last as long as the link. Writes are queued in the order their bytes
// enter the socket, and onBytesWritten credits sent bytes to the front of that queue. A closed
// link ends in onSocketClose, which acts only for the socket held in socket_, so repeated or late
// signals do nothing.
std::shared_ptr<SocketConnector> SocketConnector::instance() {
    static const std::shared_ptr<SocketConnector> one = std::make_shared<SocketConnector>();
    return one;
}

SocketConnector::SocketConnector() = default;

SocketConnector::~SocketConnector() {
    if (QTcpSocket* s = socket_) {
        // Cut off before abort, which would otherwise emit disconnected and run onSocketClose on
        // an object being destroyed.
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        s->abort();
        delete s;
    }
}

bool SocketConnector::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<bool> SocketConnector::connect(models::PrinterDeviceModel device) {
    if (!device.socketDeviceModel || device.socketDeviceModel->host.isEmpty()) {
        RJLogger::e(QStringLiteral("Socket连接失败：") + QStringLiteral("no host and port"));
        co_return false;
    }
    const models::SocketDeviceModel address = *device.socketDeviceModel;
    // Checked before the port is narrowed to quint16 below, where 65536 would turn into 0.
    if (address.port <= 0 || address.port > 0xFFFF) {
        RJLogger::e(QStringLiteral("Socket连接失败：") + QStringLiteral("bad port ") +
                    QString::number(address.port));
        co_return false;
    }
    if (socket_) co_await disconnect();

    auto* s = new QTcpSocket();
    socket_ = s;
    // The connected signal, the error signal and the timer all settle this one pending, so the
    // wait ends with whichever comes first.
    qm::Pending<void> opened;
    const auto onConnected = QObject::connect(s, &QTcpSocket::connected, s,
                                              [opened]() mutable { qm::znCompleteSafe(opened); });
    const auto onError = QObject::connect(
        s, &QTcpSocket::errorOccurred, s, [opened, s](QAbstractSocket::SocketError) mutable {
            qm::znCompleteErrorSafe(opened, std::runtime_error(s->errorString().toStdString()));
        });
    qm::Timer timeout = qm::Timer::singleShot(kConnectTimeoutMs, [opened]() mutable {
        qm::znCompleteErrorSafe(opened, std::runtime_error("connect timed out"));
    });
    s->connectToHost(address.host, quint16(address.port));
    bool ok = true;
    try {
        co_await opened;
    } catch (const std::exception& e) {
        ok = false;
        RJLogger::e(QStringLiteral("Socket连接失败：") + QString::fromStdString(e.what()));
    }
    timeout.cancel();
    // The handlers of the opening phase go before initSubscription adds the lasting ones, so a
    // later error is not also reported to a wait that is over.
    QObject::disconnect(onConnected);
    QObject::disconnect(onError);
    if (!ok || socket_ != s) {
        // Cleared only while it still points to this attempt's socket, so that another one stored
        // in the meantime is kept.
        if (socket_ == s) socket_ = nullptr;
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        s->abort();
        s->deleteLater();
        co_return false;
    }
    // Turns off Nagle's algorithm, so small writes are not held back to be merged.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    initSubscription(s);
    co_return true;
}

void SocketConnector::initSubscription(QTcpSocket* s) {
    state_.add(enums::ConnectionState::connected);
    // TCP keeps no message borders: one event may hold part of a printer's answer or several
    // answers, and listeners have to join or split them.
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        const QByteArray data = s->readAll();
        if (data.isEmpty()) return;
        RJLogger::d(QStringLiteral("Socket收到二进制数据：") +
                    models::Uint8ListExt::toHexString(data));
        read_.add(data);
    });
    QObject::connect(s, &QTcpSocket::bytesWritten, s,
                     [this, s](qint64 n) { onBytesWritten(s, n); });
    QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
        RJLogger::d(QStringLiteral("Socket连接关闭"));
        onSocketClose(s);
    });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError) {
        RJLogger::e(QStringLiteral("Socket连接错误：") + s->errorString());
        // An error that leaves the socket connected does not end the link. When the disconnected
        // signal follows as well, the second call to onSocketClose finds socket_ changed and
        // returns.
        if (s->state() != QAbstractSocket::ConnectedState) onSocketClose(s);
    });
}

void SocketConnector::onBytesWritten(QTcpSocket* s, qint64 n) {
    if (s != socket_) return;
    // One signal may cover several writes. With writes of 100 and 50 bytes queued and n at 120,
    // the first reaches 100 percent and leaves the queue, and the second gets the other 20 and
    // reports 40 percent. The division is sound because empty writes are never queued.
    while (n > 0 && !writes_.empty()) {
        const std::shared_ptr<Write> w = writes_.front();
        const qint64 take = std::min(n, w->total - w->written);
        w->written += take;
        n -= take;
        w->progress.add(100.0 * double(w->written) / double(w->total));
        if (w->written >= w->total) {
            writes_.pop_front();
            w->progress.close();
        }
    }
}

void SocketConnector::onSocketClose(QTcpSocket* s) {
    if (s != socket_) return;
    RJLogger::d(QStringLiteral("Socket连接关闭"));
    // Forgotten first, so that anything triggered by the steps below already sees no link and a
    // nested call returns at once.
    socket_ = nullptr;
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    // Deferred, since this may be running inside a signal of the same socket.
    s->deleteLater();
    failWrites();
    qm::znCompleteSafe(closed_);
    state_.add(enums::ConnectionState::disconnected);
}

void SocketConnector::failWrites() {
    std::deque<std::shared_ptr<Write>> open;
    // The queue is emptied before any error goes out, so the loop does not depend on writes_ if a
    // listener reacts by changing it.
    open.swap(writes_);
    for (const auto& w : open) {
        w->progress.addError(models::PrinterDisconnectException());
        w->progress.close();
    }
}

QCoro::Task<void> SocketConnector::disconnect() {
    QTcpSocket* s = socket_;
    if (!s) co_return;
    // A new pending for each close, because the last one may already be completed and would end
    // the wait at once.
    closed_ = qm::Pending<void>();
    qm::Pending<void> closed = closed_;
    qm::Timer wait =
        qm::Timer::singleShot(kCloseWaitMs, [closed]() mutable { qm::znCompleteSafe(closed); });
    s->disconnectFromHost();
    // With nothing left to send, the socket may close inside disconnectFromHost, and onSocketClose
    // has then already run. The comparison comes first so that s is not touched after it was given
    // up.
    if (socket_ == s && s->state() != QAbstractSocket::UnconnectedState) co_await closed;
    // Still set here means the wait ran out. abort drops the unsent bytes, and the direct call to
    // onSocketClose does nothing if abort's own signal got there first.
    if (socket_ == s) {
        s->abort();
        onSocketClose(s);
    }
}

qm::Stream<double> SocketConnector::writeToDevice(QByteArray bytes) {
    if (!isConnected()) {
        return errorStream<double>(std::make_exception_ptr(models::PrinterDisconnectException()));
    }
    auto w = std::make_shared<Write>();
    const qm::Stream<double> out = w->progress.stream();
    if (bytes.isEmpty()) {
        w->progress.add(100.0);
        w->progress.close();
        return out;
    }
    w->total = bytes.size();
    // write only hands the bytes to Qt's buffer; they leave later, and onBytesWritten reports them
    // as they do.
    if (socket_->write(bytes) != bytes.size()) {
        w->progress.addError(std::runtime_error(
            (QStringLiteral("Socket发送数据失败：") + socket_->errorString()).toStdString()));
        w->progress.close();
        return out;
    }
    w->progress.add(0.0);
    // The queue order must match the order of write calls, as sent bytes are credited by position
    // alone.
    writes_.push_back(w);
    return out;
}

}  // namespace rj::connector
