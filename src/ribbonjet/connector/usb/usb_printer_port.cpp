#include "ribbonjet/connector/usb/usb_printer_port.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rj::connector {

std::shared_ptr<UsbPrinterPort> makePlatformUsbPrinterPort() {
    return std::make_shared<UsblpPrinterPort>();
}

namespace {

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

class UsblpLink : public UsbPrinterLink {
public:
    UsblpLink(int fd, QString devPath, QString sysPath)
        : fd_(fd), devPath_(std::move(devPath)), sysPath_(std::move(sysPath)) {}
    ~UsblpLink() override { close(); }

    bool isOpen() const override { return fd_ >= 0; }
    bool isPresent() const override {
        return QFileInfo::exists(devPath_) && QFileInfo::exists(sysPath_);
    }

    void write(const QByteArray& bytes, const std::function<void(double)>& progress) override {
        const qsizetype total = bytes.size();
        for (qsizetype offset = 0; offset < total;) {
            const qsizetype n = std::min<qsizetype>(kPiece, total - offset);
            qsizetype done = 0;
            while (done < n) {
                if (fd_ < 0) throw std::runtime_error("Printer is not connected");
                const ssize_t w = ::write(fd_, bytes.constData() + offset + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0 && errno == EAGAIN) {
                    ::usleep(1000);
                    continue;
                }
                if (w <= 0) {
                    throw std::runtime_error(std::string("USB write failed: ") +
                                             std::strerror(errno));
                }
                done += w;
            }
            offset += n;
            if (total > kPiece && progress) progress(double(offset) / double(total));
        }
    }

    QByteArray read() override {
        QByteArray out;
        char buf[512];
        while (fd_ >= 0) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, n);
        }
        return out;
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    QString devPath_;
    QString sysPath_;
};

}  // namespace

UsblpPrinterPort::UsblpPrinterPort(QString sysRoot, QString devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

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
    const int fd = ::open(QFile::encodeName(d.symbolic).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<UsblpLink>(fd, d.symbolic,
                                       sysRoot_ + QStringLiteral("/class/usbmisc/") + d.address);
}

}  // namespace rj::connector
#endif  // !_WIN32
