/*
 * Reads and writes files and removes folders on local disk. A failed read or write comes back as
 * nullopt with a log line, while folder trouble is thrown as FileStorageError, even out of a write
 * that first has to create its folder. Writing and deleting build their path through SafePath
 * before they touch the disk.
 */
#include "element_model/fonts/file_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/app_logger.h"
#include "foundation/atomic_write.h"
#include "foundation/safe_path.h"

namespace qm::model::FileStorage {

std::optional<QByteArray> znReadAsBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AppLogger::info(QStringLiteral("数据本地读取失败: %1====%2").arg(file.errorString(), path));
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and returns whatever it got, so only the error
    // state tells a broken-off read from a complete file.
    if (file.error() != QFileDevice::NoError) {
        AppLogger::info(QStringLiteral("数据本地读取失败: %1====%2").arg(file.errorString(), path));
        return std::nullopt;
    }
    AppLogger::info(QStringLiteral("数据本地读取成功==") + path);
    return bytes;
}

QString znEnsurePath(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        AppLogger::info(QStringLiteral("文件夹已经存在:") + folder);
        return folder;
    }
    if (!QDir().mkpath(folder)) {
        throw FileStorageError("cannot create the folder " + folder.toStdString());
    }
    AppLogger::info(QStringLiteral("创建新文件夹:") + folder);
    return folder;
}

std::optional<QString> znWriteToFileFromPath(const QByteArray& bytes, const QString& fileName,
                                             const QString& folderPath) {
    // Comes before znEnsurePath, so a refused name leaves no new folder behind.
    const QString path = SafePath::require(folderPath, fileName);
    znEnsurePath(folderPath);
    QString error;
    if (!atomicWrite(path, bytes, &error)) {
        AppLogger::info(QStringLiteral("数据本地写入失败: ") + error);
        return std::nullopt;
    }
    AppLogger::info(QStringLiteral("数据本地写入成功:") + path);
    return path;
}

bool znDeleteDirectory(const QString& base, const QString& name) {
    const QString path = SafePath::require(base, name);
    const QFileInfo info(path);
    // isDir follows links and is true for a link to a folder, so isSymLink is needed to limit
    // removal to real folders.
    if (!info.exists() || !info.isDir() || info.isSymLink()) return false;
    if (!SafePath::isDirectChild(base, path)) return false;
    if (!QDir(path).removeRecursively()) {
        throw FileStorageError("cannot delete the folder " + path.toStdString());
    }
    AppLogger::info(QStringLiteral("删除文件: ") + path);
    return true;
}

}  // namespace qm::model::FileStorage
