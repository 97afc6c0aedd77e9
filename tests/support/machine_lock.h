#pragma once
// Keeps tests that share something machine-wide (the avahi daemon's fixed pid file, the
// loopback interface's mDNS port) to one at a time, across test processes: CTest runs each
// test in a process of its own. Held from construction to destruction.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QString>

namespace qm::test {

class MachineLock {
public:
    explicit MachineLock(const QString& name) {
        const QByteArray path = QDir::temp().filePath("qm-" + name + ".lock").toLocal8Bit();
        fd_ = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~MachineLock() {
        if (fd_ < 0) return;
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace qm::test
