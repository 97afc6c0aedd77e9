#pragma once
// The per-model printer templates last received from the cloud, one file per model in the
// printer template folder. A file is named by a hash of the model's name (the name comes
// from outside); the name itself stays inside the JSON.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "foundation/json.h"

namespace qm::core {

// What the cache needs of one template.
struct PrinterTemplateCacheRecord {
    QString customerName;
    std::optional<QString> serverIconPath;
    Json json;
};

class PrinterTemplateCacheUtil {
public:
    static PrinterTemplateCacheUtil& instance();

    // SHA-256 of the name in hex, then ".conf".
    static QString cacheFileName(const QString& customerName);

    // Starts the icon downloads, writes one file per record in list order (a later record of
    // the same name wins), then deletes the other files of the folder. A failed write reaches
    // the caller and leaves the files of the last good save in place.
    QCoro::Task<void> saveRecords(QList<PrinterTemplateCacheRecord> records);
    // Asks the icon cache for every non-empty icon address; does not wait.
    void saveRecordIcons(const QList<PrinterTemplateCacheRecord>& records);
    // Every file directly in the folder, of any name.
    QCoro::Task<QStringList> getAllLocalFiles();
    // Hands the JSON of every non-empty file to read, in listing order. A file that cannot
    // be read, parsed or accepted by read (it throws) is logged and deleted.
    QCoro::Task<void> readAll(std::function<void(const Json&)> read);

    // Any template type with customerName, serverIconPath, toJson and fromJson.
    template <class T>
    QCoro::Task<void> saveTemplatesCache(QList<T> templates) {
        co_await saveRecords(recordsOf(templates));
    }
    template <class T>
    void saveTemplatesImgCache(const QList<T>& templates) {
        saveRecordIcons(recordsOf(templates));
    }
    template <class T>
    QCoro::Task<QList<T>> getAllTemplateCache() {
        QList<T> out;
        auto reading = readAll([&out](const Json& j) { out.append(T::fromJson(j)); });
        co_await std::move(reading);
        co_return out;
    }

    // Fetches an icon into the icon cache; the program's printer icon cache unless replaced.
    using IconFetcher = std::function<void(const QString& url)>;
    void setIconFetcher(IconFetcher fetcher) { iconFetcher_ = std::move(fetcher); }
    // Writes one file whole or throws; FileUtil::writeFileAtomically unless replaced.
    using FileWriter = std::function<void(const QString& path, const QByteArray& bytes)>;
    void setFileWriter(FileWriter writer) { fileWriter_ = std::move(writer); }
    // Puts back the icon fetcher and the file writer.
    void restoreIconFetcher() { *this = PrinterTemplateCacheUtil(); }

private:
    PrinterTemplateCacheUtil();
    QString folder() const;

    template <class T>
    static QList<PrinterTemplateCacheRecord> recordsOf(const QList<T>& templates) {
        QList<PrinterTemplateCacheRecord> records;
        for (const T& t : templates) records.append({t.customerName, t.serverIconPath, t.toJson()});
        return records;
    }

    IconFetcher iconFetcher_;
    FileWriter fileWriter_;
};

}  // namespace qm::core
