#pragma once
// A standard IPP printer on 127.0.0.1 for the tests: CUPS's ippeveprinter with label media,
// a firmware version and a serial number, on a private D-Bus (it asks the system bus only for
// avahi, which is switched off), keeping every spooled document in a folder of its own.

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "support/outside_tool.h"

namespace rj::commands::test {

class IppEvePeer {
public:
    static constexpr const char* kFirmware = "3.1.4";
    static constexpr const char* kSerial = "QM123456";

    IppEvePeer() {
        QFile conf(dir_.filePath("label.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(
            "ATTR keyword media-supported \"oe_40x30mm_40x30mm\",\"oe_50x30mm_50x30mm\"\n"
            "ATTR keyword media-default \"oe_40x30mm_40x30mm\"\n"
            "ATTR keyword media-type-supported \"labels\"\n"
            "ATTR collection media-size-supported "
            "{MEMBER integer x-dimension 4000 MEMBER integer y-dimension 3000},"
            "{MEMBER integer x-dimension 5000 MEMBER integer y-dimension 3000}\n"
            "ATTR collection media-col-database "
            "{MEMBER collection media-size {MEMBER integer x-dimension 4000 MEMBER integer "
            "y-dimension 3000} MEMBER integer media-left-margin 0 MEMBER integer "
            "media-bottom-margin 0 MEMBER integer media-right-margin 0 MEMBER integer "
            "media-top-margin 0}\n"
            "ATTR keyword media-col-supported "
            "\"media-size\",\"media-left-margin\",\"media-bottom-margin\","
            "\"media-right-margin\",\"media-top-margin\"\n"
            "ATTR text printer-firmware-string-version \"3.1.4\"\n"
            "ATTR text printer-serial-number \"QM123456\"\n"
            "ATTR resolution pwg-raster-document-resolution-supported 200dpi\n"
            "ATTR keyword pwg-raster-document-type-supported sgray_8\n");
        conf.close();
        QDir(dir_.path()).mkdir("spool");

        qm::test::useToolLocale(bus_);
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!bus_.waitForStarted() || !bus_.waitForReadyRead(10000)) return;
        const QString address = QString::fromUtf8(bus_.readLine()).trimmed();

        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port_ = probe.serverPort();
        probe.close();
        QProcessEnvironment env = qm::test::toolEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
        printer_.setProcessEnvironment(env);
        printer_.setProcessChannelMode(QProcess::MergedChannels);
        printer_.start("ippeveprinter",
                       {"-r", "off", "-k", "-d", spool(), "-p", QString::number(port_), "-a",
                        conf.fileName(), "LabelTest"});
        if (!printer_.waitForStarted()) return;
        for (int i = 0; i < 100 && !ready_; ++i) {
            QTcpSocket s;
            s.connectToHost("127.0.0.1", quint16(port_));
            ready_ = s.waitForConnected(100);
            if (!ready_) QThread::msleep(50);
        }
    }
    ~IppEvePeer() {
        for (QProcess* p : {&printer_, &bus_}) {
            p->kill();
            p->waitForFinished();
        }
    }

    bool ready() const { return ready_; }
    int port() const { return port_; }
    QString spool() const { return dir_.filePath("spool"); }
    // The kept documents of one job.
    QStringList documents(int jobId) const {
        QStringList out;
        for (const auto& f : QDir(spool()).entryList({QString::number(jobId) + "-*"}, QDir::Files))
            out << QDir(spool()).filePath(f);
        return out;
    }
    QString log() { return QString::fromUtf8(printer_.readAll()); }

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess printer_;
    int port_ = 0;
    bool ready_ = false;
};

}  // namespace rj::commands::test
