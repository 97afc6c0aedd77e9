// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/usb/mac_libusb_connector.h"

#include <stdexcept>

#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::connector {

using enums::ConnectionState;
using models::RJLogger;

std::shared_ptr<MacLibusbConnector> MacLibusbConnector::instance() {
    static const std::shared_ptr<MacLibusbConnector> one =
        std::make_shared<MacLibusbConnector>(LibusbBulkUtil::instance());
    return one;
}

models::MacLibusbDeviceModel MacLibusbConnector::toRecord(const LibusbDeviceInfo& d) {
    models::MacLibusbDeviceModel m;
    m.deviceName = d.product;
    m.vid = QStringLiteral("0x%1").arg(d.vendorId, 4, 16, QLatin1Char('0'));
    m.pid = QStringLiteral("0x%1").arg(d.productId, 4, 16, QLatin1Char('0'));
    if (!d.manufacturer.isEmpty()) m.manufacturer = d.manufacturer;
    if (!d.serialNumber.isEmpty()) m.serialNumber = d.serialNumber;
    m.busNumber = d.busNumber;
    m.deviceAddress = d.deviceAddress;
    m.hardwareId = m.vid + QLatin1Char(':') + m.pid;
    m.ieee1284DeviceId = d.ieee1284DeviceId;
    return m;
}

QCoro::Task<bool> MacLibusbConnector::ensureInit() {
    if (ready_) co_return true;
    ready_ = co_await bulk_.initialize();
    if (ready_) {
        readSub_ = bulk_.received().listen([this](const QByteArray& b) { read_.add(b); });
        goneSub_ = bulk_.disconnected().listen(
            [this](const bool&) { state_.add(ConnectionState::disconnected); });
    }
    co_return ready_;
}

QCoro::Task<void> MacLibusbConnector::init() {
    co_await ensureInit();
}

qm::Stream<models::PrinterDeviceModel> MacLibusbConnector::startScan() {
    if (!scanningNow_) {
        scanningNow_ = true;
        scanning_.add(true);
        scanPass();
        scanTimer_ = qm::Timer::periodic(kScanPeriodMs, [this] {
            if (scanningNow_) scanPass();
        });
    }
    return scanOut_.stream();
}

QCoro::Task<void> MacLibusbConnector::scanPass() {
    if (!co_await ensureInit()) co_return;
    QCoro::Task<std::vector<LibusbDeviceInfo>> t = bulk_.scanOnce();
    const std::vector<LibusbDeviceInfo> list = co_await std::move(t);
    if (!scanningNow_) co_return;
    for (const LibusbDeviceInfo& d : list) {
        const models::MacLibusbDeviceModel record = toRecord(d);
        auto tmpl = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
            record.vid, record.pid, record.ieee1284DeviceId);
        if (!tmpl) continue;
        seen_[record.uniqueIdentifier()] = d;
        models::PrinterDeviceModel p(tmpl, {enums::ConnectType::macLibusb});
        p.macLibusbDeviceModel = record;
        scanOut_.add(p);
    }
}

QCoro::Task<void> MacLibusbConnector::stopScan() {
    scanningNow_ = false;
    scanTimer_.cancel();
    scanning_.add(false);
    co_return;
}

QCoro::Task<bool> MacLibusbConnector::connect(models::PrinterDeviceModel device) {
    if (!device.macLibusbDeviceModel) co_return false;
    if (!co_await ensureInit()) co_return false;
    const QString key = device.macLibusbDeviceModel->uniqueIdentifier();
    if (!seen_.count(key)) {
        QCoro::Task<std::vector<LibusbDeviceInfo>> t = bulk_.scanOnce();
        for (const LibusbDeviceInfo& d : co_await std::move(t))
            seen_[toRecord(d).uniqueIdentifier()] = d;
    }
    const auto it = seen_.find(key);
    if (it == seen_.end()) co_return false;
    const LibusbDeviceInfo info = it->second;
    if (!co_await bulk_.connect(info)) co_return false;
    if (const auto in = info.firstBulkIn()) co_await bulk_.startDataReceiving(*in);
    state_.add(ConnectionState::connected);
    co_return true;
}

QCoro::Task<void> MacLibusbConnector::disconnect() {
    const bool was = bulk_.isConnected();
    co_await bulk_.disconnect();
    if (was) state_.add(ConnectionState::disconnected);
}

qm::Stream<double> MacLibusbConnector::writeToDevice(QByteArray bytes) {
    qm::StreamController<double> out;
    const qm::Stream<double> s = out.stream();
    runWrite(std::move(bytes), out);
    return s;
}

QCoro::Task<void> MacLibusbConnector::runWrite(QByteArray bytes, qm::StreamController<double> out) {
    const std::optional<LibusbDeviceInfo>& d = bulk_.connectedDevice();
    if (!d) {
        out.addError(std::runtime_error("Device not connected"));
        out.close();
        co_return;
    }
    const std::optional<int> endpoint = d->firstBulkOut();
    if (!endpoint) {
        out.addError(std::runtime_error("No bulk OUT endpoint found"));
        out.close();
        co_return;
    }
    try {
        QCoro::Task<void> t = bulk_.sendData(
            bytes, *endpoint, [out](double share) mutable { out.add(share * 100.0); });
        co_await std::move(t);
        out.close();
    } catch (...) {
        RJLogger::e(QStringLiteral("发送数据失败"));
        out.addError(std::current_exception());
        out.close();
    }
}

}  // namespace rj::connector
