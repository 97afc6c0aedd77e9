#pragma once
// Cloud answers kept on disk under a text key, one file per key, so lists can be shown again
// without the network. Old files are removed by the cache cleaner.

#include <qcoro/qcorotask.h>

#include <QMutex>
#include <QString>
#include <optional>

#include "foundation/json.h"

namespace qm::core {

class ApiResponseCacheUtil {
public:
    static ApiResponseCacheUtil& instance();

    // Takes the folder from CacheFilePaths. Using the cache before throws std::logic_error.
    void init();
    bool isInitialized() const;

    // The key's file name: the name-based (SHA-1) UUID of the key in the URL namespace.
    static QString cacheFileName(const QString& key);
    QString cacheFilePath(const QString& key) const;

    // Writes the value's JSON text, replacing the key's file whole. Failures reach the caller.
    QCoro::Task<void> storeCacheDataList(Json value, QString key);
    // The stored JSON object, or none (no file, unreadable, not an object).
    QCoro::Task<std::optional<Json>> getCacheData(QString key);
    // The stored list when every element is an object, or none.
    QCoro::Task<std::optional<Json>> getCacheDataList(QString key);

    void reset();  // tests

private:
    ApiResponseCacheUtil() = default;
    QCoro::Task<std::optional<Json>> readJson(QString key);

    mutable QMutex mutex_;
    QString folder_;
};

}  // namespace qm::core
