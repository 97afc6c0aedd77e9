/*
 * Keeps one writer for the whole process and forwards each save to it; installing another replaces
 * it.
 */
#include "ribbonjet/models/file_save_to_cache_ext.h"

#include <stdexcept>

namespace rj::models::FileSaveToCacheExt {

namespace {
CacheFileWriter& writer() {
    static CacheFileWriter w;
    return w;
}

QCoro::Task<QString> noWriter() {
    throw std::logic_error("no cache file writer is installed");
    // Not reached, but it makes this function a coroutine, so the exception is kept in the task
    // until the caller awaits it.
    co_return QString();
}
}  // namespace

void installCacheFileWriter(CacheFileWriter w) {
    writer() = std::move(w);
}

bool hasCacheFileWriter() {
    return bool(writer());
}

QCoro::Task<QString> saveToCacheFile(QByteArray bytes, QString extension) {
    if (!writer()) return noWriter();
    return writer()(std::move(bytes), std::move(extension));
}

}  // namespace rj::models::FileSaveToCacheExt
