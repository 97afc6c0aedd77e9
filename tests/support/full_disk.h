#pragma once
// A small tmpfs mounted for one test and filled on request, to see writers on a full disk.
// Mounting needs root; where it is refused, mounted() is false and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace qm::test {

class FullDisk {
public:
    explicit FullDisk(int kilobytes = 256) {
        if (!dir_.isValid()) return;
        mounted_ =
            tool(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                  QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), dir_.path()});
    }
    ~FullDisk() {
        if (mounted_) tool(QStringLiteral("umount"), {dir_.path()});
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path(const QString& name = {}) const {
        return name.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + name;
    }
    // Takes every free byte with a filler file.
    void fill() {
        QFile filler(path(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
    }
    void release() { QFile::remove(path(QStringLiteral(".filler"))); }
    // The files left in the folder, the filler aside.
    QStringList files() const {
        QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    static bool tool(const QString& program, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace qm::test
