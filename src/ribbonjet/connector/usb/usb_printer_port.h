#pragma once
// USB printer class devices. On Linux the usblp driver gives each printer a character device
// (/dev/usb/lpN) and describes it in sysfs (vendor and product id, IEEE 1284 device id); the
// roots of both are injectable so tests can stand a fake tree and a pty in their place.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ribbonjet/models/win_usb_printer_device.h"

namespace rj::connector {

// One open printer. write blocks and runs on a worker; the rest is cheap.
class UsbPrinterLink {
public:
    static constexpr int kPiece = 64;

    virtual ~UsbPrinterLink() = default;
    virtual bool isOpen() const = 0;
    // The device is still plugged in.
    virtual bool isPresent() const = 0;
    // Writes every byte in pieces of kPiece, calling progress with the share written after
    // each piece; std::runtime_error when a piece does not go out whole.
    virtual void write(const QByteArray& bytes, const std::function<void(double)>& progress) = 0;
    // What arrived since the last call, without waiting.
    virtual QByteArray read() = 0;
    virtual void close() = 0;
};

class UsbPrinterPort {
public:
    virtual ~UsbPrinterPort() = default;
    virtual std::vector<models::WinUSBPrinterDevice> printers() const = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<UsbPrinterLink> open(const models::WinUSBPrinterDevice& d) = 0;
};

// The platform's USB printer class: the usblp driver on Linux, SetupAPI and the printer
// pipes on Windows.
std::shared_ptr<UsbPrinterPort> makePlatformUsbPrinterPort();

// The usblp driver: devices under <devRoot>/usb/lp*, described under
// <sysRoot>/class/usbmisc/lp*/device (the printer interface; its parent is the USB device).
class UsblpPrinterPort : public UsbPrinterPort {
public:
    explicit UsblpPrinterPort(QString sysRoot = QStringLiteral("/sys"),
                              QString devRoot = QStringLiteral("/dev"));
    std::vector<models::WinUSBPrinterDevice> printers() const override;
    std::unique_ptr<UsbPrinterLink> open(const models::WinUSBPrinterDevice& d) override;

    // The model name ("MDL:") of an IEEE 1284 device id, else the whole id.
    static QString modelOf(const QString& ieee1284Id);

private:
    QString sysRoot_;
    QString devRoot_;
};

}  // namespace rj::connector
