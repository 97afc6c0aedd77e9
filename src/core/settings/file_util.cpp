/*
 * Saves byte buffers as files and deletes files past an age limit, moving the disk work to worker
 * threads. Saving runs from saveInto, which picks a random name, through writeFileOnWorker to
 * writeFileAtomically; clearing runs from the two clear functions through clearFolder to
 * deleteFilesOlderThan. Write errors travel back from the worker as text and are thrown again for
 * the awaiting caller, while clearing swallows its errors.
 */
#include "core/settings/file_util.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "core/settings/file_paths.h"
#include "foundation/async/clock.h"
#include "foundation/atomic_write.h"
#include "foundation/ids.h"

namespace qm::core {

void FileUtil::writeFileAtomically(const QString& path, const QByteArray& bytes, bool makeParents) {
    if (makeParents && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
    }
    QString error;
    if (!atomicWrite(path, bytes, &error)) {
        throw std::runtime_error("cannot write " + error.toStdString());
    }
}

namespace {
// Futures are made outside the coroutines: a lambda inside a co_await expression is
// miscompiled by some compilers.
QFuture<QString> writeInBackground(const QString& path, const QByteArray& bytes, bool makeParents) {
    // The job captures copies because it may outlive this call. It returns the error text, with
    // the empty text standing for success.
    return QtConcurrent::run([path, bytes, makeParents]() -> QString {
        try {
            FileUtil::writeFileAtomically(path, bytes, makeParents);
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
}
}  // namespace

QCoro::Task<void> FileUtil::writeFileOnWorker(QString path, QByteArray bytes, bool makeParents) {
    QFuture<QString> done = writeInBackground(path, bytes, makeParents);
    const QString error = co_await done;
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

QString FileUtil::randomFileName(const QString& extension) {
    // Both "png" and ".png" give a name with a single dot before png.
    const QString dot = extension.startsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return ids::uuidV4() + dot + extension;
}

QString FileUtil::getPrintPreviewCacheDir() {
    return CacheFilePaths::printPreviewCacheDirectoryPath();
}

namespace {
// Parameters are taken by value so that they live in the coroutine frame across the wait.
QCoro::Task<QString> saveInto(QString folder, QByteArray bytes, QString extension) {
    const QString path = QDir(folder).filePath(FileUtil::randomFileName(extension));
    co_await FileUtil::writeFileOnWorker(path, bytes);
    co_return path;
}
}  // namespace

// Not a coroutine itself: the folder is looked up during the call, so a missing
// CacheFilePaths::init() throws at once and not at co_await.
QCoro::Task<QString> FileUtil::saveToCacheFile(QByteArray bytes, QString extension) {
    return saveInto(CacheFilePaths::tempFileCacheDirectoryPath(), std::move(bytes),
                    std::move(extension));
}

QCoro::Task<QString> FileUtil::saveToPrintPreviewCache(QByteArray bytes, QString extension) {
    return saveInto(CacheFilePaths::printPreviewCacheDirectoryPath(), std::move(bytes),
                    std::move(extension));
}

int FileUtil::deleteFilesOlderThan(const QString& folder, bool withSubFolders, int maxAgeHours,
                                   std::int64_t nowMs) {
    // An empty folder name is no directory either; the clear functions rely on this to do nothing
    // before the paths are set.
    if (!QFileInfo(folder).isDir()) return 0;
    constexpr std::int64_t kHourMs = 3600 * 1000;
    int deleted = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    withSubFolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile()) continue;  // never follow a link out of the cache
        const std::int64_t modifiedMs = info.lastModified().toMSecsSinceEpoch();
        const std::int64_t ageHours =
            (nowMs - modifiedMs) / kHourMs;  // whole hours, dropped fraction
        // With a limit of 6, a file 5 h 59 min old counts as 5 and stays, while one of 6 h goes. A
        // time in the future is kept by the first test: 30 minutes ahead would divide to 0 and
        // pass a limit of 0.
        if (nowMs < modifiedMs || ageHours < maxAgeHours) continue;
        // A file that cannot be deleted waits for the next run; the others go now.
        if (QFile::remove(info.filePath())) ++deleted;
    }
    return deleted;
}

namespace {
QFuture<void> clearInBackground(const QString& folder, bool withSubFolders, int maxAgeHours) {
    // The age is measured from this moment, however late the worker starts; microseconds become
    // milliseconds.
    const std::int64_t nowMs = Clock::current().nowMicros() / 1000;
    return QtConcurrent::run([=] {
        try {
            FileUtil::deleteFilesOlderThan(folder, withSubFolders, maxAgeHours, nowMs);
        } catch (...) {
        }
    });
}

QCoro::Task<void> clearFolder(QString folder, bool withSubFolders, int maxAgeHours) {
    QFuture<void> done = clearInBackground(folder, withSubFolders, maxAgeHours);
    co_await done;
}
}  // namespace

QCoro::Task<void> FileUtil::clearPrintPreviewCache() {
    // Asking for the path before init would throw; the empty folder gives a task that ends
    // normally with nothing deleted.
    if (!CacheFilePaths::isInitialized()) return clearFolder(QString(), true, 6);
    return clearFolder(CacheFilePaths::printPreviewCacheDirectoryPath(), true, 6);
}

QCoro::Task<void> FileUtil::clearApiResponseCache(int maxAgeHours) {
    if (!CacheFilePaths::isInitialized()) return clearFolder(QString(), false, maxAgeHours);
    return clearFolder(CacheFilePaths::apiDataCacheDirectoryPath(), false, maxAgeHours);
}

}  // namespace qm::core
