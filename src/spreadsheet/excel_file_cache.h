#pragma once
// Downloaded and uploaded cloud spreadsheets kept as raw files in "excel_cache" with an
// "index.json" from display names and "id:" ids to keys. Keys are FNV-1a over the file's
// identity; an index value is used only when it has the key's exact form and stays inside the
// folder. Index rewrites are serialised, so two writes at once both land.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "foundation/async/async_mutex.h"
#include "spreadsheet/excel_remote_files.h"

namespace qm::spreadsheet {

class ExcelFileCache {
public:
    static ExcelFileCache& instance();
    // Tests: another folder; empty returns to the program's.
    void setFolder(const QString& folder);
    // Created with its parents when missing.
    QString folder();

    // 32-bit FNV-1a over UTF-16 code units, 8 lower-case hex digits.
    static QString fnv1a(const QString& text);
    // "f_" + fnv1a("uuid|id|display name|filePath").
    static QString keyOf(const ExcelFileModel& file);
    // ^f_[0-9a-f]{8}$
    static bool isKey(const QString& key);

    QCoro::Task<std::optional<QByteArray>> read(ExcelFileModel file);
    QCoro::Task<void> write(ExcelFileModel file, QByteArray bytes);
    QCoro::Task<void> writeFromPath(ExcelFileModel file, QString localPath);
    QCoro::Task<std::optional<QByteArray>> readByFileName(QString name);
    QCoro::Task<std::optional<QByteArray>> readByFileId(QString id);

private:
    std::optional<QByteArray> readKey(const QString& key);
    std::optional<QByteArray> readIndexed(const QString& indexKey);

    QString folder_;
    QString override_;
    AsyncMutex indexLock_;
};

}  // namespace qm::spreadsheet
