#pragma once
// The contract every printer transport fulfils: find printers, open one link at a time, write
// bytes with a progress figure and hand received bytes and link changes to its listeners.
// Everything runs on the UI thread.

#include <qcoro/qcorotask.h>

#include <QByteArray>

#include "foundation/async/stream.h"
#include "ribbonjet/enums/connect_type.h"
#include "ribbonjet/enums/connection_state.h"
#include "ribbonjet/enums/connector_state.h"
#include "ribbonjet/models/printer_device_model.h"

namespace rj::connector {

// Ready-made streams, built through a controller (g++ 12 warns falsely on Stream's own
// shortcuts at -O2).
template <class T>
qm::Stream<T> closedStream() {
    qm::StreamController<T> c;
    c.close();
    return c.stream();
}
template <class T>
qm::Stream<T> valueStream(T value) {
    qm::StreamController<T> c;
    c.add(std::move(value));
    c.close();
    return c.stream();
}
template <class T>
qm::Stream<T> errorStream(std::exception_ptr error) {
    qm::StreamController<T> c;
    c.addError(error);
    c.close();
    return c.stream();
}

class BaseConnector {
public:
    virtual ~BaseConnector() = default;

    // Sets up long-lived listeners; awaited once when the SDK starts.
    virtual QCoro::Task<void> init() { co_return; }
    // True when the link is up and writes can start; failures are false with a log line.
    virtual QCoro::Task<bool> connect(models::PrinterDeviceModel device) = 0;
    virtual QCoro::Task<void> disconnect() = 0;

    // Found printers that match a template; scanning runs in the background.
    virtual qm::Stream<models::PrinterDeviceModel> startScan() = 0;
    virtual QCoro::Task<void> stopScan() { co_return; }
    virtual qm::Stream<bool> isScanning() = 0;

    // A new single-listener stream per call: percentages, closed when every byte went to the
    // transport, or one error (PrinterDisconnectException for a lost link) and then closed.
    virtual qm::Stream<double> writeToDevice(QByteArray bytes) = 0;
    // Bytes as the transport delivers them, without framing (multi-listener).
    virtual qm::Stream<QByteArray> readFromDeviceStream() = 0;
    virtual qm::Stream<enums::ConnectionState> connectionStateStream() = 0;

    virtual enums::ConnectType connectorType() const = 0;

    // The adapter behind the transport; transports without one are always on.
    virtual enums::ConnectorState connectorStateNow() const { return enums::ConnectorState::on; }
    virtual qm::Stream<enums::ConnectorState> connectorStateStream() {
        return valueStream(connectorStateNow());
    }

    bool isBluetoothConnector() const {
        const enums::ConnectType t = connectorType();
        return t == enums::ConnectType::ble || t == enums::ConnectType::classicBluetooth;
    }
    // Every transport but the access-point one takes part in the Bluetooth-side flags.
    bool isBTLikeConnector() const {
        const enums::ConnectType t = connectorType();
        return isBluetoothConnector() || t == enums::ConnectType::socket ||
               t == enums::ConnectType::winUsb || t == enums::ConnectType::macLibusb;
    }
};

}  // namespace rj::connector
