/*
 * Lists USB printers from sysfs, opens one as a character device, and moves bytes through it with
 * timed, cancellable writes. The port builds device records from the class directory, and a record
 * passed back to open becomes a link holding a nonblocking descriptor. A write sends small pieces
 * and waits in poll between attempts, watching both the printer and a wake pipe that cancel writes
 * to. Two mutexes divide the descriptor between writer and reader, and close takes both before
 * releasing it. Cancelling is final for a link, so writing again needs a newly opened one.
 */
#include "ribbonjet/connector/usb/usb_printer_port.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace rj::connector {

std::shared_ptr<UsbPrinterPort> makePlatformUsbPrinterPort() {
    return std::make_shared<UsblpPrinterPort>();
}

namespace {

// Gives an empty string when the file cannot be opened, which is how printers() notices a missing
// attribute. Trimming drops the newline that ends sysfs values.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

class UsblpLink : public UsbPrinterLink {
public:
    UsblpLink(int fd, QString devPath, QString sysPath, int pieceTimeoutMs)
        : fd_(fd),
          devPath_(std::move(devPath)),
          sysPath_(std::move(sysPath)),
          pieceTimeoutMs_(pieceTimeoutMs) {
        // Without the pipe, both ends stay -1 and cancellation still works, but a waiting write
        // then notices it only when its poll returns.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~UsblpLink() override {
        // close() waits for a running write, so the wake pipe must outlive it: the writer may
        // still be polling the read end.
        close();
        for (int& w : wake_) {
            if (w >= 0) ::close(w);
            w = -1;
        }
    }

    bool isOpen() const override { return fd_.load() >= 0; }
    // Tests paths rather than the descriptor, so it takes no lock and can run during a write. Both
    // the device node and its sysfs entry must exist.
    bool isPresent() const override {
        return QFileInfo::exists(devPath_) && QFileInfo::exists(sysPath_);
    }

    void write(const QByteArray& bytes, const std::function<void(double)>& progress) override {
        // Held to the end, so close never pulls the descriptor from under a write.
        std::lock_guard<std::mutex> writing(write_);
        const int fd = fd_.load();
        if (fd < 0 || cancelled_)
            throw fail(WinUsbPrinterException::kDeviceNotOpen, QStringLiteral("Device not open"));
        const qsizetype total = bytes.size();
        // A job of 130 bytes goes out as 64, 64 and 2, reporting about 0.49, 0.98 and 1.0. Empty
        // input writes nothing, though a closed or cancelled link still throws.
        for (qsizetype offset = 0; offset < total;) {
            const qsizetype n = std::min<qsizetype>(kPiece, total - offset);
            writePiece(fd, bytes.constData() + offset, n);
            offset += n;
            if (total > kPiece && progress) progress(double(offset) / double(total));
        }
    }

    QByteArray read() override {
        // Takes only fdUse_, so reading can go on beside a write while close() cannot release the
        // descriptor in the middle.
        std::lock_guard<std::mutex> using_(fdUse_);
        QByteArray out;
        char buf[512];
        while (fd_.load() >= 0) {
            const ssize_t n = ::read(fd_.load(), buf, sizeof buf);
            // The descriptor is nonblocking, so an empty device ends the loop with -1. Other read
            // errors end it the same way, returning what was gathered so far.
            if (n <= 0) break;
            out.append(buf, n);
        }
        return out;
    }

    void cancel() override {
        // The flag is set before the wake byte, so a writer roused by the pipe finds it already
        // true.
        cancelled_ = true;
        if (wake_[1] >= 0) {
            const char one = 1;
            [[maybe_unused]] const ssize_t w = ::write(wake_[1], &one, 1);
        }
    }

    void close() override {
        // Cancelling first makes the writer give up write_ soon; locking first could wait out the
        // piece's time-out. The exchange with -1 makes a second close harmless.
        cancel();
        std::lock_guard<std::mutex> writing(write_);
        std::lock_guard<std::mutex> using_(fdUse_);
        const int fd = fd_.exchange(-1);
        if (fd >= 0) ::close(fd);
    }

private:
    static WinUsbPrinterException fail(int code, const QString& msg) {
        return WinUsbPrinterException(QStringLiteral("WriteFile"), code, msg);
    }

    static WinUsbPrinterException writeFailed(int e) {
        return fail(
            e, QStringLiteral("USB write failed: ") + QString::fromLocal8Bit(std::strerror(e)));
    }

    // One piece: the printer gets pieceTimeoutMs_ to take all of it.
    void writePiece(int fd, const char* data, qsizetype n) {
        using Steady = std::chrono::steady_clock;
        // The deadline covers the whole piece and is not extended when the printer takes only part
        // of it.
        const Steady::time_point deadline =
            Steady::now() + std::chrono::milliseconds(pieceTimeoutMs_);
        qsizetype done = 0;
        while (done < n) {
            if (cancelled_)
                throw fail(WinUsbPrinterException::kAborted, QStringLiteral("Operation aborted"));
            const ssize_t w = ::write(fd, data + done, size_t(n - done));
            if (w > 0) {
                done += w;
                continue;
            }
            // A write returning 0 sets no errno, so it is reported as EIO. An interrupted call is
            // simply retried, and only a full device goes on to wait.
            const int e = w < 0 ? errno : 0;
            if (e == EINTR) continue;
            if (e != EAGAIN && e != EWOULDBLOCK) throw writeFailed(e ? e : EIO);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
            if (left.count() <= 0) {
                throw fail(WinUsbPrinterException::kTimedOut,
                           QStringLiteral("Operation timed out"));
            }
            // Waiting at most 1000 ms per round returns to the cancelled_ test regularly, even
            // without a wake pipe. The wake byte is never drained, because cancelled_ is never
            // cleared.
            pollfd wait[2] = {{fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
            const int ready =
                ::poll(wait, wake_[0] >= 0 ? 2 : 1, int(std::min<qint64>(left.count(), 1000)));
            if (ready < 0 && errno != EINTR) throw writeFailed(errno);
        }
    }

    std::atomic<int> fd_;
    QString devPath_;
    QString sysPath_;
    int pieceTimeoutMs_;
    int wake_[2] = {-1, -1};  // written by cancel, so a waiting write wakes at once
    std::atomic<bool> cancelled_{false};
    std::mutex write_;  // held by a running write
    std::mutex fdUse_;  // held by read and by close while it releases the descriptor
};

}  // namespace

UsblpPrinterPort::UsblpPrinterPort(QString sysRoot, QString devRoot, int pieceTimeoutMs)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)), pieceTimeoutMs_(pieceTimeoutMs) {}

// The first matching field wins: "MFG:A;MDL:X1;" gives "X1". An id without either key comes back
// whole, and an empty one stays empty.
QString UsblpPrinterPort::modelOf(const QString& id) {
    for (const QString& field : id.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString f = field.trimmed();
        if (f.startsWith(QLatin1String("MDL:")) || f.startsWith(QLatin1String("MODEL:"))) {
            return f.mid(f.indexOf(QLatin1Char(':')) + 1);
        }
    }
    return id;
}

std::vector<models::WinUSBPrinterDevice> UsblpPrinterPort::printers() const {
    std::vector<models::WinUSBPrinterDevice> out;
    const QDir classDir(sysRoot_ + QStringLiteral("/class/usbmisc"));
    for (const QString& lp :
         classDir.entryList({QStringLiteral("lp*")}, QDir::Dirs | QDir::System, QDir::Name)) {
        // "device" is a link to the printer interface, so ".." from there reaches the USB device,
        // which holds the vendor and product ids.
        const QString iface = classDir.filePath(lp) + QStringLiteral("/device");
        const QString usbDevice = iface + QStringLiteral("/..");
        models::WinUSBPrinterDevice d;
        d.vid = readText(usbDevice + QStringLiteral("/idVendor"));
        d.pid = readText(usbDevice + QStringLiteral("/idProduct"));
        d.hardwareId = readText(iface + QStringLiteral("/ieee1284_id"));
        d.name = modelOf(d.hardwareId);
        d.address = lp;
        // The USB port path (bus-port.port) stays the same while the printer stays plugged.
        d.containerId = QFileInfo(QFileInfo(usbDevice).canonicalFilePath()).fileName();
        if (d.containerId.isEmpty()) d.containerId = lp;
        d.symbolic = devRoot_ + QStringLiteral("/usb/") + lp;
        // Either id can be empty if the printer is unplugged during the listing; such an entry is
        // left out.
        if (d.vid.isEmpty() || d.pid.isEmpty()) continue;
        out.push_back(d);
    }
    return out;
}

std::unique_ptr<UsbPrinterLink> UsblpPrinterPort::open(const models::WinUSBPrinterDevice& d) {
    // Only paths this port itself reported are opened.
    if (!d.symbolic.startsWith(devRoot_ + QStringLiteral("/usb/lp")) ||
        d.address.contains(QLatin1Char('/'))) {
        return nullptr;
    }
    // O_NONBLOCK is essential: read() relies on it to stop when no data is left, and writePiece()
    // to reach its poll and deadline. O_NOCTTY keeps a terminal device from becoming the
    // controlling terminal.
    const int fd = ::open(QFile::encodeName(d.symbolic).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<UsblpLink>(
        fd, d.symbolic, sysRoot_ + QStringLiteral("/class/usbmisc/") + d.address, pieceTimeoutMs_);
}

}  // namespace rj::connector
#endif  // !_WIN32
