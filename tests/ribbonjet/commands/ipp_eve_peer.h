#pragma once
// A standard IPP printer on 127.0.0.1 for the tests: CUPS's ippeveprinter with the label
// attributes a test passes in, on a private D-Bus, keeping every spooled document in a folder
// of its own. Without announcing it asks the system bus only for avahi, which is switched off;
// announcing, an avahi daemon of its own on the loopback interface (the private bus as its
// system bus, also for this process) carries its announcement.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "support/machine_lock.h"
#include "support/outside_tool.h"

namespace rj::commands::test {

class IppEvePeer {
public:
    static constexpr const char* kFirmware = "3.1.4";
    static constexpr const char* kSerial = "QM123456";

    enum class Announce { no, onLoopback };

    // Label media, a firmware version and a serial number, raster at the label resolutions.
    static QByteArray standardAttributes(const QByteArray& resolutions = "203dpi,300dpi") {
        return "ATTR keyword media-supported \"oe_40x30mm_40x30mm\",\"oe_50x30mm_50x30mm\"\n"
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
               "ATTR resolution pwg-raster-document-resolution-supported " +
               resolutions +
               "\n"
               "ATTR keyword pwg-raster-document-type-supported sgray_8\n";
    }

    // Announcing needs root (the daemon) and avahi-daemon itself.
    static bool canAnnounce() {
        return geteuid() == 0 &&
               !QStandardPaths::findExecutable("avahi-daemon", {"/usr/sbin"}).isEmpty();
    }

    // Without a command ippeveprinter spends 5 to 15 s on each job as if printing it; a test
    // that only reads the kept document lets it run a command that ends at once, and a test
    // that must act while a job prints holds each job at work until it releases it.
    enum class Jobs { takeTheirTime, endAtOnce, holdUntilReleased };

    explicit IppEvePeer(const QByteArray& attributes = standardAttributes(),
                        Announce announce = Announce::no, Jobs jobs = Jobs::takeTheirTime)
        : jobs_(jobs) {
        QFile conf(dir_.filePath("label.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(attributes);
        conf.close();
        QDir(dir_.path()).mkdir("spool");
        const bool announcing = announce == Announce::onLoopback;
        // One avahi daemon on the machine at a time: its pid file is fixed.
        if (announcing) lock_ = std::make_unique<qm::test::MachineLock>("avahi-on-loopback");
        if (announcing) qm::test::executeTool("ip", {"link", "set", "lo", "multicast", "on"});

        qm::test::useToolLocale(bus_);
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!bus_.waitForStarted() || !bus_.waitForReadyRead(10000)) {
            fail("the private D-Bus did not start");
            return;
        }
        const QString address = QString::fromUtf8(bus_.readLine()).trimmed();
        QProcessEnvironment env = qm::test::toolEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
        for (QProcess* p : {&daemon_, &printer_}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
        }
        if (announcing) {
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
            if (!startDaemon()) return;
        }

        // The port is found free and then handed to the printer, so another program may take
        // it in between (another peer of a test running beside this one): the printer is
        // ready only once every listener on its port is its own, else it starts again.
        QString program = QStandardPaths::findExecutable("ippeveprinter");
        if (program.isEmpty()) program = QStringLiteral("/usr/sbin/ippeveprinter");
        for (int attempt = 0; attempt < 10 && !ready_; ++attempt) {
            if (attempt > 0) {
                printer_.kill();
                printer_.waitForFinished();
            }
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port_ = probe.serverPort();
            probe.close();
            QStringList args{
                "-k",       "-d", spool(), "-p", QString::number(port_), "-a", conf.fileName(),
                "LabelTest"};
            if (!announcing) args = QStringList{"-r", "off"} + args;
            if (jobs == Jobs::endAtOnce)
                args = QStringList{"-c", QStandardPaths::findExecutable("true")} + args;
            if (jobs == Jobs::holdUntilReleased) args = QStringList{"-c", holdCommand()} + args;
            printer_.start(program, args);
            if (!printer_.waitForStarted()) {
                fail("ippeveprinter did not start");
                return;
            }
            for (int i = 0; i < 100 && !ready_ && printer_.state() == QProcess::Running; ++i) {
                QTcpSocket s;
                s.connectToHost("127.0.0.1", quint16(port_));
                if (s.waitForConnected(100)) {
                    const auto owners = listenersOn(port_);
                    if (!owners.isEmpty() && !owners.contains(0) &&
                        owners == QSet<qint64>{printer_.processId()}) {
                        ready_ = true;
                    } else if (!owners.contains(printer_.processId())) {
                        // Taken by another: this printer cannot have it.
                        break;
                    }
                }
                if (!ready_) QThread::msleep(50);
            }
        }
        if (!ready_) fail("ippeveprinter does not answer on a port of its own");
    }
    ~IppEvePeer() {
        if (jobs_ == Jobs::holdUntilReleased) release();
        for (QProcess* p : {&printer_, &daemon_, &bus_}) {
            p->kill();
            p->waitForFinished();
        }
        if (lock_) qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    IppEvePeer(const IppEvePeer&) = delete;
    IppEvePeer& operator=(const IppEvePeer&) = delete;

    bool ready() const { return ready_; }
    // Why the peer is not ready, with what its programs said.
    QString failure() const { return failure_; }
    int port() const { return port_; }
    QString spool() const { return dir_.filePath("spool"); }
    // The kept documents of one job (not the output of the command that ran it).
    QStringList documents(int jobId) const {
        QStringList out;
        for (const auto& f : QDir(spool()).entryList({QString::number(jobId) + "-*"}, QDir::Files))
            if (!(jobs_ != Jobs::takeTheirTime && f.endsWith(".prn")))
                out << QDir(spool()).filePath(f);
        return out;
    }
    QString log() { return QString::fromUtf8(printer_.readAll()); }
    // The printer switched off: gone at once, its port refusing.
    void kill() {
        printer_.kill();
        printer_.waitForFinished();
    }
    // The printer hung: its port still takes connections, nothing answers.
    void stop() { ::kill(pid_t(printer_.processId()), SIGSTOP); }
    // Whether the printer holds job jobId at work. Until then the job may still be pending,
    // and a cancel there is lost: ippeveprinter marks the pending job cancelled, then starts it
    // anyway, and it ends completed.
    bool holds(int jobId) const {
        return !QDir(dir_.path())
                    .entryList({"held-" + QString::number(jobId) + "-*"}, QDir::Files)
                    .isEmpty();
    }
    // Lets held jobs (and every later one) end.
    void release() {
        QFile flag(dir_.filePath("release"));
        flag.open(QIODevice::WriteOnly);
    }

private:
    // The command of a held job: it marks the job held (the printer runs it only once the job
    // is processing), then waits for the release, which the peer gives at its end at the
    // latest, and never outlives the peer's folder or the test program (a printer that was
    // killed leaves it to them: its own process is no sure sign of life).
    QString holdCommand() {
        const QString path = dir_.filePath("hold.sh");
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        // The printer passes the spooled document, named "<job-id>-...".
        script.write("#!/bin/sh\n: > '" + dir_.filePath("held-").toUtf8() + "'\"${1##*/}\"\n");
        script.write("while [ ! -e '" + dir_.filePath("release").toUtf8() + "' ] && [ -d '" +
                     dir_.path().toUtf8() + "' ] && kill -0 " +
                     QByteArray::number(QCoreApplication::applicationPid()) +
                     " 2>/dev/null; do sleep 0.05; done\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // The processes holding a TCP socket that listens on `port` (any address); 0 for one
    // whose holder is not found.
    static QSet<qint64> listenersOn(int port) {
        QSet<QByteArray> sockets;
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            QFile f(QString::fromLatin1(table));
            if (!f.open(QIODevice::ReadOnly)) continue;
            f.readLine();
            while (!f.atEnd()) {
                // sl local rem st queues timer retransmits uid timeout inode ...
                const QList<QByteArray> cols = f.readLine().simplified().split(' ');
                if (cols.size() < 10 || cols[3] != "0A") continue;
                const QByteArray& local = cols[1];
                bool ok = false;
                if (local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16) == port && ok)
                    sockets.insert("socket:[" + cols[9] + "]");
            }
        }
        QSet<qint64> owners;
        QSet<QByteArray> found;
        const QDir proc(QStringLiteral("/proc"));
        for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool isPid = false;
            const qint64 id = pid.toLongLong(&isPid);
            if (!isPid) continue;
            const QDir fds(proc.filePath(pid + "/fd"));
            for (const QString& fd : fds.entryList(QDir::System | QDir::Files)) {
                char target[64] = {};
                const QByteArray path = QFile::encodeName(fds.filePath(fd));
                const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
                if (n > 0 && sockets.contains(QByteArray(target, int(n)))) {
                    owners.insert(id);
                    found.insert(QByteArray(target, int(n)));
                }
            }
        }
        if (found.size() < sockets.size()) owners.insert(0);
        return owners;
    }

    bool startDaemon() {
        QFile conf(dir_.filePath("avahi.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(
            "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
            "[publish]\npublish-addresses=yes\n");
        conf.close();
        daemon_.start("/usr/sbin/avahi-daemon",
                      {"-f", conf.fileName(), "--no-drop-root", "--no-chroot", "--no-rlimits"});
        if (!daemon_.waitForStarted()) {
            fail("avahi-daemon did not start");
            return false;
        }
        QByteArray said;
        QElapsedTimer t;
        t.start();
        while (!said.contains("startup complete") && daemon_.state() == QProcess::Running &&
               t.elapsed() < 30000) {
            daemon_.waitForReadyRead(50);
            said += daemon_.readAll();
        }
        if (said.contains("startup complete") && daemon_.state() == QProcess::Running) return true;
        fail("avahi-daemon did not start up: " + QString::fromUtf8(said));
        return false;
    }
    void fail(const QString& why) {
        failure_ = why + "\n" + QString::fromUtf8(bus_.readAllStandardError());
    }

    Jobs jobs_;
    std::unique_ptr<qm::test::MachineLock> lock_;
    QTemporaryDir dir_;
    QProcess bus_, daemon_, printer_;
    QString failure_;
    int port_ = 0;
    bool ready_ = false;
};

}  // namespace rj::commands::test
