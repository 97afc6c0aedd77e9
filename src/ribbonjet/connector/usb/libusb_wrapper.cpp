/*
 * Wraps the libusb API behind calls that log and return libusb codes, holding one initialised
 * context and one open handle as shared state. init must succeed before a device can be opened,
 * devices scanned or hot-plug registered, and claims and transfers need the handle that openDevice
 * stores. Hot-plug runs on a timer that polls libusb; a departure is queued onto the worker's loop
 * and reaches the UI callback only if it concerns the open device. The printer scan is separate
 * from that handle: it opens each device in turn, reads its strings, endpoints and IEEE 1284 id,
 * and closes it again.
 */
#include "ribbonjet/connector/usb/libusb_wrapper.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "ribbonjet/connector/usb/libusb_logger.h"

namespace rj::connector {

namespace {

// Pads to four lower-case hex digits, so 255 gives 0x00ff; a wider value is not cut.
QString hex4(int v) {
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0'));
}

// The low two bits of an endpoint's attributes are the transfer type, so the raw attributes byte
// can be passed in: 0x02 gives Bulk. The mask also keeps the index inside the four names.
const char* transferName(int type) {
    static const char* const names[] = {"Control", "Isochronous", "Bulk", "Interrupt"};
    return names[type & 3];
}

// Closes the scan's handle however the device's turn ends.
struct HandleCloser {
    LibusbApi& api;
    LibusbApi::Handle h;
    ~HandleCloser() {
        if (h) api.close(h);
    }
};

}  // namespace

// context_ belongs to the constructing thread. The event timer is its child and the queued
// hot-plug notices are addressed to it, so both run in that thread's loop and end when context_ is
// destroyed.
LibusbWrapper::LibusbWrapper(std::shared_ptr<LibusbApi> api)
    : api_(std::move(api)), context_(std::make_unique<QObject>()) {}

LibusbWrapper::~LibusbWrapper() {
    exit();
}

// The cases follow libusb's error numbers. A code outside the list keeps its number in the text,
// so -13 reads "Unknown error code: -13".
QString LibusbWrapper::errorToString(int code) {
    switch (code) {
        case 0:
            return QStringLiteral("Success");
        case -1:
            return QStringLiteral("Input/Output error");
        case -2:
            return QStringLiteral("Invalid parameter");
        case -3:
            return QStringLiteral("Access denied (insufficient permissions)");
        case -4:
            return QStringLiteral("No such device (it may have been disconnected)");
        case -5:
            return QStringLiteral("Entity not found");
        case -6:
            return QStringLiteral("Resource busy");
        case -7:
            return QStringLiteral("Timeout");
        case -8:
            return QStringLiteral("Overflow");
        case -9:
            return QStringLiteral("Pipe error");
        case -10:
            return QStringLiteral("System call interrupted (perhaps due to signal)");
        case -11:
            return QStringLiteral("Insufficient memory");
        case -12:
            return QStringLiteral("Operation not supported or unimplemented on this platform");
        case -99:
            return QStringLiteral("Other error");
        default:
            return QStringLiteral("Unknown error code: %1").arg(code);
    }
}

// Calling it again after success does nothing and returns 0. After a failure initialized_ stays
// false, so a later call tries afresh.
int LibusbWrapper::init() {
    if (initialized_) {
        libusbLog().d(QStringLiteral("libusb 已初始化"));
        return 0;
    }
    const int rc = api_->init();
    if (rc != 0) {
        libusbLog().e(QStringLiteral("libusb_init 失败: ") + errorToString(rc));
        return rc;
    }
    initialized_ = true;
    return 0;
}

// The order matters: the handle is closed and the hot-plug callback removed while the context
// still exists, and api_->exit comes last. A second call finds nothing left to do, so the
// destructor can follow an explicit exit.
void LibusbWrapper::exit() {
    if (handle_) closeDevice();
    if (!initialized_) return;
    unregisterHotplugCallback();
    api_->exit();
    initialized_ = false;
}

// Finds the device by bus and address in a fresh list, opens it and records it in current_. A
// previously open device is closed first, even if the new one then cannot be found or opened. On
// success handle_ and current_ are both set; on a failed open both are empty.
int LibusbWrapper::openDevice(int busNumber, int deviceAddress) {
    if (!initialized_) {
        libusbLog().e(QStringLiteral("未初始化，无法打开设备"));
        return kNoDevice;
    }
    if (handle_) closeDevice();
    LibusbApi::DeviceList list;
    const int n = api_->getDeviceList(list);
    if (n < 0) {
        libusbLog().e(QStringLiteral("获取设备列表失败: ") + errorToString(n));
        return n;
    }
    LibusbApi::Device target = nullptr;
    for (LibusbApi::Device d : list.devices) {
        if (api_->getBusNumber(d) == busNumber && api_->getDeviceAddress(d) == deviceAddress) {
            target = d;
            break;
        }
    }
    if (!target) {
        libusbLog().e(
            QStringLiteral("找不到设备: bus=%1 address=%2").arg(busNumber).arg(deviceAddress));
        return kNoDevice;
    }
    // A failure here returns before current_ is written, so there is nothing to undo.
    UsbDeviceDescriptor desc;
    if (const int rc = api_->getDeviceDescriptor(target, desc); rc != 0) return rc;
    LibusbDeviceInfo info;
    info.busNumber = busNumber;
    info.deviceAddress = deviceAddress;
    info.vendorId = desc.idVendor;
    info.productId = desc.idProduct;
    current_ = info;
    LibusbApi::Handle h = nullptr;
    // Any error code leads to one retry after 100 ms, so there are at most two attempts, and the
    // code of the second is the one returned. The sleep blocks this thread, timers included.
    int rc = api_->open(target, h);
    if (rc != 0) {
        libusbLog().w(QStringLiteral("打开设备失败，%1 ms 后重试: ").arg(kOpenRetryMs) +
                      errorToString(rc));
        // The worker does nothing else meanwhile: a device that is just settling
        // gets a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(kOpenRetryMs));
        h = nullptr;
        rc = api_->open(target, h);
    }
    // The list is released only now, because target came out of it and the retry above still
    // needed it.
    list = {};
    if (rc != 0) {
        libusbLog().e(QStringLiteral("打开设备失败: ") + errorToString(rc));
        current_.reset();
        return rc;
    }
    // A success code without a handle is turned into an I/O error. Otherwise handle_ would stay
    // null while the caller was told the device is open.
    if (!h) {
        libusbLog().e(QStringLiteral("打开设备得到空句柄"));
        current_.reset();
        return kIoError;
    }
    handle_ = h;
    libusbLog().i(
        QStringLiteral("设备已打开: VID=%1 PID=%2").arg(hex4(desc.idVendor), hex4(desc.idProduct)));
    return 0;
}

// Does nothing without an open device. Clearing current_ together with the handle makes
// onDeviceLeft ignore a departure notice that was queued earlier and runs after the close.
void LibusbWrapper::closeDevice() {
    if (!handle_) return;
    api_->close(handle_);
    handle_ = nullptr;
    current_.reset();
}

// Works on the handle from openDevice and passes libusb's code through unchanged. Nothing here
// remembers which interfaces are claimed, so pairing this with releaseInterface is up to the
// caller.
int LibusbWrapper::claimInterface(int number) {
    if (!handle_) {
        libusbLog().e(QStringLiteral("没有打开的设备"));
        return kNoDevice;
    }
    const int rc = api_->claimInterface(handle_, number);
    if (rc == 0) {
        libusbLog().i(QStringLiteral("接口 %1 已声明").arg(number));
    } else {
        libusbLog().e(QStringLiteral("声明接口 %1 失败: ").arg(number) + errorToString(rc));
    }
    return rc;
}

int LibusbWrapper::releaseInterface(int number) {
    if (!handle_) {
        libusbLog().e(QStringLiteral("没有打开的设备"));
        return kNoDevice;
    }
    const int rc = api_->releaseInterface(handle_, number);
    if (rc == 0) {
        libusbLog().i(QStringLiteral("接口 %1 已释放").arg(number));
    } else {
        libusbLog().e(QStringLiteral("释放接口 %1 失败: ").arg(number) + errorToString(rc));
    }
    return rc;
}

TransferResult LibusbWrapper::bulkTransfer(int endpoint, const QByteArray& data, int timeoutMs) {
    return transfer(false, endpoint, data, timeoutMs);
}

TransferResult LibusbWrapper::interruptTransfer(int endpoint, const QByteArray& data,
                                                int timeoutMs) {
    return transfer(true, endpoint, data, timeoutMs);
}

// Shared body of the bulk and interrupt calls. The direction comes from bit 7 of the endpoint
// address: 0x81 reads, 0x01 sends. The length of data sets the transfer size both ways, so a read
// needs a placeholder as long as the most it wants to receive.
TransferResult LibusbWrapper::transfer(bool interrupt, int endpoint, const QByteArray& data,
                                       int timeoutMs) {
    const QString what =
        interrupt ? QStringLiteral("Interrupt Transfer") : QStringLiteral("Bulk Transfer");
    if (!handle_) {
        libusbLog().e(QStringLiteral("没有打开的设备"));
        return {0, kNoDevice, {}};
    }
    QByteArray buffer = data;  // for IN, the caller's placeholder bytes
    // QByteArray shares its bytes between copies, and a read writes through p. Detaching gives the
    // transfer its own memory, so the caller's array is not changed.
    buffer.detach();
    int count = 0;
    auto* p = reinterpret_cast<unsigned char*>(buffer.data());
    // A negative timeout is raised to 0, which libusb takes as no time limit. Without that, the
    // cast to unsigned would turn -1 into a huge number of milliseconds.
    const int rc = interrupt ? api_->interruptTransfer(handle_, endpoint, p, int(buffer.size()),
                                                       &count, unsigned(std::max(0, timeoutMs)))
                             : api_->bulkTransfer(handle_, endpoint, p, int(buffer.size()), &count,
                                                  unsigned(std::max(0, timeoutMs)));
    // Keeps the count within the buffer, since it is used below as a copy length. It is kept on
    // errors too: a transfer that times out after 32 of 64 bytes returns 32 together with code -7.
    count = std::clamp(count, 0, int(buffer.size()));
    if (rc == 0) {
        libusbLog().i(what + QStringLiteral(" 成功: %1 字节").arg(count));
    } else if (rc == kTimeout && !interrupt) {
        libusbLog().d(QStringLiteral("Bulk Transfer 超时"));
    } else {
        libusbLog().e(what + QStringLiteral(" 失败: ") + errorToString(rc));
    }
    TransferResult r{count, rc, {}};
    // For a read the result is as long as data, not as long as what arrived. With a 64-byte
    // placeholder and 10 bytes read, the first 10 are replaced and the other 54 are still
    // placeholder, so callers must go by transferred. For a send, data stays empty.
    if (endpoint & 0x80) {
        r.data = data;
        if (count > 0)
            r.data.replace(qsizetype(0), qsizetype(count), buffer.constData(), qsizetype(count));
    }
    return r;
}

// Here libusb returns the byte count itself, so a negative rc is an error and zero or more is
// success. The result separates the two again: code is 0 on success and transferred holds the
// count.
TransferResult LibusbWrapper::controlTransfer(int requestType, int request, int value, int index,
                                              const QByteArray& data, int timeoutMs) {
    if (!handle_) return {0, kNoDevice, {}};
    const bool in = (requestType & 0x80) != 0;
    // A read starts from a zeroed buffer of data's length; a send uses a private copy of data.
    QByteArray buffer = in ? QByteArray(data.size(), '\0') : data;
    buffer.detach();
    const int rc = api_->controlTransfer(handle_, requestType, request, value, index,
                                         reinterpret_cast<unsigned char*>(buffer.data()),
                                         int(buffer.size()), unsigned(std::max(0, timeoutMs)));
    if (rc < 0) {
        libusbLog().e(QStringLiteral("Control Transfer 失败: ") + errorToString(rc));
        return {0, rc, {}};
    }
    const int count = std::min(rc, int(buffer.size()));
    libusbLog().i(QStringLiteral("Control Transfer 成功: %1 字节").arg(count));
    TransferResult r{count, 0, {}};
    if (in) {
        // Same layout as in transfer: the received bytes overwrite the front of the caller's
        // placeholder and the tail stays as it was.
        r.data = data;
        if (count > 0)
            r.data.replace(qsizetype(0), qsizetype(count), buffer.constData(), qsizetype(count));
    }
    return r;
}

// A return of 0 does not prove that a callback is registered: a platform without hot-plug also
// answers 0. hotplugRegistered tells the two apart.
int LibusbWrapper::registerHotplugCallback() {
    if (!initialized_) {
        libusbLog().e(QStringLiteral("未初始化，无法注册 hotplug"));
        return kNoDevice;
    }
    bool capable = false;
    // An exception from the capability query counts as "not supported", so it cannot escape to the
    // caller.
    try {
        capable = api_->hasHotplug();
    } catch (...) {
        capable = false;
    }
    if (!capable) {
        // Departures are then noticed through failing transfers.
        libusbLog().w(QStringLiteral("此平台不支持 hotplug"));
        return 0;
    }
    // A second registration would overwrite the stored handle, and the first callback could then
    // no longer be deregistered.
    if (hotplugHandle_) {
        libusbLog().w(QStringLiteral("hotplug 回调已注册"));
        return 0;
    }
    int handle = 0;
    QObject* ctx = context_.get();
    const int rc = api_->registerHotplug(
        LibusbApi::kHotplugLeft,
        [this, ctx](LibusbApi::Device d, int event) {
            if (event != LibusbApi::kHotplugLeft) return;
            // Bus and address are read now and travel as plain numbers, so the queued call does
            // not depend on the device pointer still being valid later.
            const int bus = api_->getBusNumber(d);
            const int address = api_->getDeviceAddress(d);
            // Only a notice here: the handling runs in a later turn of the worker's
            // loop.
            QMetaObject::invokeMethod(
                ctx, [this, bus, address] { onDeviceLeft(bus, address); }, Qt::QueuedConnection);
        },
        handle);
    if (rc != 0) {
        if (rc == kNotSupported) {
            libusbLog().w(QStringLiteral("注册 hotplug 失败: ") + errorToString(rc));
        } else {
            libusbLog().e(QStringLiteral("注册 hotplug 失败: ") + errorToString(rc));
        }
        return rc;
    }
    // Stored in an optional, so a handle value of 0 still counts as registered.
    hotplugHandle_ = handle;
    libusbLog().i(QStringLiteral("hotplug 回调已注册: %1").arg(handle));
    // libusb delivers hot-plug callbacks while its events are being handled, so without this 100
    // ms poll no departure would be reported. The timer is created once and reused; unregistering
    // only stops it.
    if (!eventTimer_) {
        eventTimer_ = new QTimer(context_.get());
        eventTimer_->setInterval(kEventPollMs);
        QObject::connect(eventTimer_, &QTimer::timeout, context_.get(),
                         [this] { handleEventsOnce(); });
    }
    if (eventTimer_->isActive()) {
        libusbLog().w(QStringLiteral("事件定时器已在运行"));
    } else {
        eventTimer_->start();
    }
    return 0;
}

// Polling stops before the callback is removed. exit relies on this running while the libusb
// context is still alive.
void LibusbWrapper::unregisterHotplugCallback() {
    if (!hotplugHandle_) return;
    if (eventTimer_) eventTimer_->stop();
    api_->deregisterHotplug(*hotplugHandle_);
    libusbLog().i(QStringLiteral("hotplug 回调已注销"));
    hotplugHandle_.reset();
}

// Must return at once, since it runs on the worker's loop between operations. An I/O error is
// passed over without a log line; other errors are logged at debug level, and polling goes on
// regardless.
void LibusbWrapper::handleEventsOnce() {
    if (!initialized_) return;
    const int rc = api_->handleEventsNonBlocking();
    if (rc < 0 && rc != kIoError) {
        libusbLog().d(QStringLiteral("处理 libusb 事件: ") + errorToString(rc));
    }
}

// Runs from the queue, so the open device may have changed since the event; comparing bus and
// address with current_ drops notices about other devices. It only informs the UI side: handle_
// and current_ stay set until closeDevice is called.
void LibusbWrapper::onDeviceLeft(int bus, int address) {
    libusbLog().i(QStringLiteral("设备已移除: bus=%1 address=%2").arg(bus).arg(address));
    if (!current_ || current_->busNumber != bus || current_->deviceAddress != address) return;
    libusbLog().w(QStringLiteral("当前打开的设备已移除"));
    if (toUi_) {
        toUi_({{"type", "deviceDisconnected"}, {"busNumber", bus}, {"deviceAddress", address}});
    }
}

// Keeps printable ASCII, 32 to 126, and then trims. The text "Jet 5 " followed by CR and LF
// becomes "Jet 5". Input with nothing printable gives an empty string.
QString LibusbWrapper::cleanString(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 32 && c.unicode() <= 126) out.append(c);
    }
    return out.trimmed();
}

// Takes the text between "KEY:" and the next semicolon, at the first match and with exact case. In
// "MFG:ACME;MDL:X1;" the marker "MDL:" is found at 9, the value starts at 13 and the semicolon is
// at 15, giving "X1". A field without a closing semicolon counts as absent, whereas "MDL:;" gives
// a present but empty string.
std::optional<QString> LibusbWrapper::extractDeviceIdField(const QString& deviceId,
                                                           const QString& key) {
    const QString marker = key + QLatin1Char(':');
    const qsizetype at = deviceId.indexOf(marker);
    if (at < 0) return std::nullopt;
    const qsizetype from = at + marker.size();
    const qsizetype end = deviceId.indexOf(QLatin1Char(';'), from);
    if (end < 0) return std::nullopt;
    return deviceId.mid(from, end - from).trimmed();
}

// Index 0 is how a USB descriptor says it has no such string, so the device is not asked. A failed
// read is not fatal to the scan; the field merely stays unset.
std::optional<QString> LibusbWrapper::stringFor(LibusbApi::Handle h, int index) {
    if (index == 0) return std::nullopt;
    unsigned char buf[kStringBuffer] = {};
    const int n = api_->getStringDescriptorAscii(h, index, buf, kStringBuffer);
    if (n < 0) {
        libusbLog().d(QStringLiteral("读取字符串描述符 %1 失败: ").arg(index) + errorToString(n));
        return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    return cleanString(
        QString::fromLatin1(reinterpret_cast<const char*>(buf), std::min(n, int(kStringBuffer))));
}

std::optional<QString> LibusbWrapper::getIEEE1284DeviceIdForScan(LibusbApi::Handle h,
                                                                 int interfaceNumber) {
    // The printer class wants its interface claimed before it is asked.
    if (const int rc = api_->claimInterface(h, interfaceNumber); rc != 0) {
        libusbLog().d(QStringLiteral("声明打印机接口失败: ") + errorToString(rc));
        return std::nullopt;
    }
    // Gives the interface back on each return below, and does so before the scan closes the
    // handle, because this function ends first.
    struct Release {
        LibusbApi& api;
        LibusbApi::Handle h;
        int n;
        ~Release() { api.releaseInterface(h, n); }
    } release{*api_, h, interfaceNumber};
    unsigned char buf[kStringBuffer] = {};
    // GET_DEVICE_ID: class request to the interface; the configuration's
    // zero-based index in wValue, the interface number in the high byte of wIndex
    // (alternate setting 0 below it).
    const int n = api_->controlTransfer(h, 0xA1, 0, 0, (interfaceNumber & 0xff) << 8, buf,
                                        kStringBuffer, kDeviceIdTimeoutMs);
    if (n < 0) {
        libusbLog().d(QStringLiteral("GET_DEVICE_ID 失败: ") + errorToString(n));
        return std::nullopt;
    }
    const int received = std::min(n, int(kStringBuffer));
    if (received < 2) return std::nullopt;
    // The declared length counts its own two bytes; never more than arrived.
    const int declared = (buf[0] << 8) | buf[1];
    // The two length bytes are big-endian. 0x00 0x2A declares 42 bytes; if 42 arrived, 40 are
    // text. If 300 are declared but 256 arrived, 254 are used. A declared length of 0 gives -2 and
    // ends in no id.
    const int count = std::min(received, declared) - 2;
    if (count < 1) return std::nullopt;
    // Unprintable bytes are dropped rather than ending the text, so an embedded zero does not cut
    // off the fields after it.
    QString text;
    for (int i = 2; i < 2 + count; ++i) {
        if (buf[i] >= 32 && buf[i] <= 126) text.append(QChar(buf[i]));
    }
    return cleanString(text);
}

// Builds the list device by device; one that cannot be read, cannot be opened or has no printer
// interface is left out. Errors are logged rather than reported, so an empty result can mean
// either no printers or a failed listing.
std::vector<LibusbDeviceInfo> LibusbWrapper::getDeviceListInfo() {
    std::vector<LibusbDeviceInfo> out;
    if (!initialized_) {
        libusbLog().e(QStringLiteral("未初始化，无法获取设备列表"));
        return out;
    }
    try {
        LibusbApi::DeviceList list;
        const int n = api_->getDeviceList(list);
        if (n < 0) {
            libusbLog().e(QStringLiteral("获取设备列表失败: ") + errorToString(n));
            return out;
        }
        for (std::size_t i = 0; i < list.devices.size(); ++i) {
            const LibusbApi::Device d = list.devices[i];
            // The inner try limits an exception to one device, and the loop goes on with the next.
            // The outer one covers the listing itself and still returns what was collected.
            try {
                UsbDeviceDescriptor desc;
                if (const int rc = api_->getDeviceDescriptor(d, desc); rc != 0) {
                    libusbLog().w(QStringLiteral("设备 %1: 读取设备描述符失败").arg(i));
                    continue;
                }
                LibusbDeviceInfo info;
                info.busNumber = api_->getBusNumber(d);
                info.deviceAddress = api_->getDeviceAddress(d);
                info.vendorId = desc.idVendor;
                info.productId = desc.idProduct;
                libusbLog().d(QStringLiteral("设备 %1: bus=%2 address=%3 VID=%4 PID=%5")
                                  .arg(i)
                                  .arg(info.busNumber)
                                  .arg(info.deviceAddress)
                                  .arg(hex4(desc.idVendor), hex4(desc.idProduct)));
                LibusbApi::Handle h = nullptr;
                const int opened = api_->open(d, h);
                if (opened != 0 || !h) {
                    libusbLog().w(QStringLiteral("设备 %1: 无法打开: ").arg(i) +
                                  errorToString(opened != 0 ? opened : kIoError));
                    continue;
                }
                // Must directly follow the successful open: from here on, each continue and each
                // exception closes the handle.
                HandleCloser closer{*api_, h};
                info.manufacturer = stringFor(h, desc.iManufacturer);
                info.product = stringFor(h, desc.iProduct);
                info.serialNumber = stringFor(h, desc.iSerialNumber);

                std::optional<int> printer;
                QString lines;
                UsbConfigDescriptor config;
                // Only the configuration at index 0 is examined. If it cannot be read, printer
                // stays empty and the device is skipped below as not being a printer.
                if (const int rc = api_->getConfigDescriptor(d, 0, config); rc != 0) {
                    libusbLog().w(QStringLiteral("设备 %1: 读取配置描述符失败: ").arg(i) +
                                  errorToString(rc));
                } else {
                    // The smallest of the declared count, the limit of 5 and the entries really
                    // present, so a wrong count in the descriptor cannot push the index past the
                    // vector. With 8 interfaces only the first 5 are looked at.
                    const int interfaces = std::min(
                        {config.numInterfaces, kMaxInterfaces, int(config.interfaces.size())});
                    for (int k = 0; k < interfaces && !printer; ++k) {
                        const auto& alts = config.interfaces[std::size_t(k)];
                        const int n = std::min(int(alts.size()), kMaxAltSettings);
                        // One printer-class alternate setting is enough, and the first interface
                        // that has one is chosen. Its interfaceNumber is kept, not the index k,
                        // since the two need not be equal.
                        for (int a = 0; a < n; ++a) {
                            if (alts[std::size_t(a)].interfaceClass == kPrinterClass) {
                                printer = alts[std::size_t(a)].interfaceNumber;
                                break;
                            }
                        }
                    }
                    // The endpoints of the printer interface only: on a composite device
                    // the first bulk OUT may belong to another function.
                    for (int k = 0; k < interfaces && printer && info.endpoints.empty(); ++k) {
                        const auto& alts = config.interfaces[std::size_t(k)];
                        const int n = std::min(int(alts.size()), kMaxAltSettings);
                        for (int a = 0; a < n; ++a) {
                            const UsbInterfaceDescriptor& s = alts[std::size_t(a)];
                            if (s.interfaceNumber != *printer || s.interfaceClass != kPrinterClass)
                                continue;
                            if (s.numEndpoints == 0) break;
                            lines += QStringLiteral("  接口 %1: %2 个端点\n")
                                         .arg(*printer)
                                         .arg(s.numEndpoints);
                            // The declared endpoint count is bounded in the same way as the
                            // interfaces, by 5 and by what the vector holds.
                            const int count =
                                std::min({s.numEndpoints, kMaxEndpoints, int(s.endpoints.size())});
                            for (int e = 0; e < count; ++e) {
                                const UsbEndpointDescriptor& ep = s.endpoints[std::size_t(e)];
                                info.endpoints.push_back({ep.address, ep.maxPacketSize,
                                                          UsbTransferType(ep.attributes & 3),
                                                          *printer});
                                // A bulk endpoint with address 0x81 and packet size 64 prints as
                                // "EP 01 IN (0x81) - Bulk, Max: 64 bytes": the low seven bits are
                                // the number, bit 7 the direction.
                                lines += QStringLiteral("    EP %1 %2 (0x%3) - %4, Max: %5 bytes\n")
                                             .arg(ep.address & 0x7f, 2, 10, QLatin1Char('0'))
                                             .arg((ep.address & 0x80) ? QStringLiteral("IN")
                                                                      : QStringLiteral("OUT"))
                                             .arg(ep.address, 0, 16)
                                             .arg(QLatin1String(transferName(ep.attributes)))
                                             .arg(ep.maxPacketSize);
                            }
                            // Endpoints come from one alternate setting only, so the list does not
                            // mix those of different settings.
                            break;
                        }
                    }
                }
                if (!printer) {
                    libusbLog().d(QStringLiteral("设备 %1: 不是打印机").arg(i));
                    continue;
                }
                // A printer interface without endpoints still appears in the result, only without
                // this text.
                if (!info.endpoints.empty()) {
                    info.endpointsInfo = QStringLiteral("配置 %1 (打印机接口 %2):\n")
                                             .arg(config.configurationValue)
                                             .arg(*printer) +
                                         lines;
                }
                // Needs the handle opened above, as it claims the interface on it. Without an id
                // the device is still listed, under its USB product string.
                info.ieee1284DeviceId = getIEEE1284DeviceIdForScan(h, *printer);
                if (info.ieee1284DeviceId) {
                    libusbLog().i(QStringLiteral("IEEE 1284 设备 ID: ") + *info.ieee1284DeviceId);
                    const auto mfg =
                        extractDeviceIdField(*info.ieee1284DeviceId, QStringLiteral("MFG"));
                    auto mdl = extractDeviceIdField(*info.ieee1284DeviceId, QStringLiteral("MDL"));
                    // MODEL is tried only when MDL is absent; an MDL that is present but empty
                    // does not lead to it.
                    if (!mdl)
                        mdl = extractDeviceIdField(*info.ieee1284DeviceId, QStringLiteral("MODEL"));
                    if (mfg || mdl) {
                        // "ACME" and "X1" become "ACME X1"; if one is missing, trimming removes
                        // the spare space. The name replaces the USB product string unless both
                        // parts are empty.
                        const QString name =
                            (mfg.value_or(QString()) + QLatin1Char(' ') + mdl.value_or(QString()))
                                .trimmed();
                        if (!name.isEmpty()) info.product = name;
                    }
                }
                info.accessState = UsbDeviceAccessState::accessible;
                out.push_back(std::move(info));
            } catch (const std::exception& e) {
                libusbLog().w(QStringLiteral("设备 %1: ").arg(i) + QString::fromUtf8(e.what()));
            }
        }
    } catch (const std::exception& e) {
        libusbLog().e(QStringLiteral("获取设备列表异常: ") + QString::fromUtf8(e.what()));
    }
    libusbLog().i(QStringLiteral("找到 %1 台打印机").arg(out.size()));
    return out;
}

}  // namespace rj::connector
