#pragma once
// USB printer class devices. On Linux the usblp driver gives each printer a character device
// (/dev/usb/lpN) and describes it in sysfs (vendor and product id, IEEE 1284 device id); the
// roots of both are injectable so tests can stand a fake tree and a pty in their place.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ribbonjet/models/devices/win_usb_printer_device.h"

namespace rj::connector {

// A failed step of a USB printer link: the operation, the system's code (or one of the codes
// below) and a message.
class WinUsbPrinterException : public std::runtime_error {
public:
    static constexpr int kDeviceNotOpen = -1001;
    static constexpr int kPartialWrite = -1002;
    static constexpr int kOverlappedFailed = -1004;
    static constexpr int kTimedOut = 258;
    static constexpr int kAccessDenied = 5;
    static constexpr int kAborted = 995;

    WinUsbPrinterException(QString op, int code, QString msg)
        : std::runtime_error(QStringLiteral("WinUsbPrinterException(%1, code=%2, msg=%3)")
                                 .arg(op)
                                 .arg(code)
                                 .arg(msg)
                                 .toStdString()),
          op_(std::move(op)),
          code_(code),
          msg_(std::move(msg)) {}
    const QString& op() const { return op_; }
    int code() const { return code_; }
    const QString& msg() const { return msg_; }

private:
    QString op_;
    int code_;
    QString msg_;
};

// One open printer. write blocks and runs on a worker; the rest is cheap and, like cancel and
// close, may be called from another thread while a write runs.
class UsbPrinterLink {
public:
    static constexpr int kPiece = 64;
    // How long one piece may wait for the printer to take it.
    static constexpr int kPieceTimeoutMs = 5000;

    virtual ~UsbPrinterLink() = default;
    virtual bool isOpen() const = 0;
    // The device is still plugged in.
    virtual bool isPresent() const = 0;
    // Writes every byte in pieces of kPiece, calling progress with the share written after
    // each piece. WinUsbPrinterException when a piece fails, is not taken within its time-out
    // (kTimedOut) or the write is cancelled (kAborted); the pieces before it stay written.
    virtual void write(const QByteArray& bytes, const std::function<void(double)>& progress) = 0;
    // What arrived since the last call, without waiting.
    virtual QByteArray read() = 0;
    // Ends a running write at once and refuses later ones; the link stays open.
    virtual void cancel() = 0;
    // Cancels a running write, waits for it to leave, then releases the device.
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
                              QString devRoot = QStringLiteral("/dev"),
                              int pieceTimeoutMs = UsbPrinterLink::kPieceTimeoutMs);
    std::vector<models::WinUSBPrinterDevice> printers() const override;
    std::unique_ptr<UsbPrinterLink> open(const models::WinUSBPrinterDevice& d) override;

    // The model name ("MDL:") of an IEEE 1284 device id, else the whole id.
    static QString modelOf(const QString& ieee1284Id);

private:
    QString sysRoot_;
    QString devRoot_;
    int pieceTimeoutMs_;
};

}  // namespace rj::connector
