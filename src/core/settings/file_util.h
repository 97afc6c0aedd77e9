#pragma once
// Writing byte buffers into the cache folders and removing old cache files. File work runs
// on a worker thread.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qm::core::FileUtil {

// Writes the bytes through a temporary file and a rename; throws std::runtime_error with the
// reason when that fails. Makes missing parent folders when asked.
void writeFileAtomically(const QString& path, const QByteArray& bytes, bool makeParents = false);
// The same on a worker thread.
QCoro::Task<void> writeFileOnWorker(QString path, QByteArray bytes, bool makeParents = false);

// A new random name with the extension; a "." is put in front when it has none.
QString randomFileName(const QString& extension);

QString getPrintPreviewCacheDir();
// The path of the file written under a new random name.
QCoro::Task<QString> saveToCacheFile(QByteArray bytes, QString extension);
QCoro::Task<QString> saveToPrintPreviewCache(QByteArray bytes, QString extension);

// Removes files of the print preview cache (and its sub-folders) last modified 6 whole hours
// ago or earlier. Never throws; a file that cannot be deleted is skipped.
QCoro::Task<void> clearPrintPreviewCache();
// Removes files directly in the API data cache last modified maxAgeHours whole hours ago
// or earlier. Never throws; a file that cannot be deleted is skipped.
QCoro::Task<void> clearApiResponseCache(int maxAgeHours);

// The removal itself, on the calling thread: the number of files deleted. Folders stay.
int deleteFilesOlderThan(const QString& folder, bool withSubFolders, int maxAgeHours,
                         std::int64_t nowMs);

}  // namespace qm::core::FileUtil
