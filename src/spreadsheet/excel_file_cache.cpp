/*
 * Keeps the bytes of cloud spreadsheets on disk and finds them again by file identity, display
 * name or id. A write stores the workbook under the key from keyOf and then enters that key in the
 * index under the display name and, if there is one, the id. read computes the key again and skips
 * the index, while the lookups by name and id go through it; all of them end in readKey, which
 * checks the key's form before building a path. A failed read comes back as no value, and a failed
 * write is logged or passed over.
 */
#include "spreadsheet/excel_file_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "core/settings/file_paths.h"
#include "foundation/app_logger.h"
#include "foundation/json.h"
#include "foundation/safe_path.h"

namespace qm::spreadsheet {

namespace {

// 4 << 20 is 4194304 bytes; readIndex treats a larger index as an empty one.
constexpr qint64 kMaxIndexBytes = 4 << 20;

// QSaveFile writes to a temporary file and puts it in place of `path` on commit, so a failed write
// leaves the earlier file as it was.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// The size is checked before reading, so a file over the cap is not loaded; exactly `cap` bytes
// still passes.
std::optional<QByteArray> readWhole(const QString& path, qint64 cap) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    if (f.size() > cap) return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

}  // namespace

ExcelFileCache& ExcelFileCache::instance() {
    static ExcelFileCache cache;
    return cache;
}

void ExcelFileCache::setFolder(const QString& folder) {
    override_ = folder;
    // folder_ holds the earlier choice; clearing it makes the next folder() choose again.
    folder_.clear();
}

QString ExcelFileCache::folder() {
    if (folder_.isEmpty()) {
        folder_ = !override_.isEmpty()
                      ? override_
                      : core::FilePaths::appDataRootPath() + QStringLiteral("/excel_cache");
    }
    // Runs on each call, so a folder deleted while the program runs is made again before its next
    // use.
    QDir().mkpath(folder_);
    return folder_;
}

QString ExcelFileCache::fnv1a(const QString& text) {
    quint32 hash = 0x811C9DC5u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        // The product wraps modulo 2^32, as the hash requires, which is why the type is unsigned.
        // The result is padded to eight digits, so a hash of 0x1a2b gives "00001a2b" and still
        // fits isKey.
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

// All four parts enter the hash, so a file whose name or path changed gets a new key and read no
// longer finds the earlier copy.
QString ExcelFileCache::keyOf(const ExcelFileModel& file) {
    const QStringList parts{file.uuid.value_or(QString()), ExcelFileModelExt::idText(file),
                            ExcelFileModelExt::displayName(file),
                            file.filePath.value_or(QString())};
    return QStringLiteral("f_") + fnv1a(parts.join(QLatin1Char('|')));
}

bool ExcelFileCache::isKey(const QString& key) {
    static const QRegularExpression form(QStringLiteral("^f_[0-9a-f]{8}$"));
    return form.match(key).hasMatch();
}

std::optional<QByteArray> ExcelFileCache::readKey(const QString& key) {
    // The key may come from the index file on disk, so its form is checked before it becomes part
    // of a path.
    if (!isKey(key)) return std::nullopt;
    const auto path = SafePath::join(folder(), key + QStringLiteral(".xlsx"));
    if (!path) return std::nullopt;
    return readWhole(*path, std::numeric_limits<qint64>::max());
}

namespace {

// A missing, oversized or malformed index, or one that is not an object, counts as empty; callers
// need no error path for it.
Json readIndex(const QString& folder) {
    const auto bytes = readWhole(folder + QStringLiteral("/index.json"), kMaxIndexBytes);
    if (!bytes) return Json::object();
    try {
        Json j = json::parse(*bytes);
        return j.is_object() ? j : Json::object();
    } catch (...) {
        return Json::object();
    }
}

}  // namespace

std::optional<QByteArray> ExcelFileCache::readIndexed(const QString& indexKey) {
    try {
        const Json index = readIndex(folder());
        const Json& v = json::at(index, json::toStd(indexKey));
        if (!v.is_string()) return std::nullopt;
        return readKey(json::toQString(v.get_ref<const std::string&>()));
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> ExcelFileCache::read(ExcelFileModel file) {
    try {
        co_return readKey(keyOf(file));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> ExcelFileCache::write(ExcelFileModel file, QByteArray bytes) {
    if (bytes.isEmpty()) co_return;
    const QString key = keyOf(file);
    // Index rewrites one at a time: each reads the index the previous one wrote.
    AsyncMutex::Guard guard = co_await indexLock_.lock();
    try {
        const QString dir = folder();
        // The workbook is written before the index, so a failure here returns without adding an
        // entry for it.
        if (!writeWhole(SafePath::require(dir, key + QStringLiteral(".xlsx")), bytes)) {
            AppLogger::warning(QStringLiteral("spreadsheet not cached: %1").arg(key));
            co_return;
        }
        Json index = readIndex(dir);
        // A later file with the same display name takes over this entry; the id entry below still
        // tells the two apart.
        index[json::toStd(ExcelFileModelExt::displayName(file))] = json::toStd(key);
        if (file.id)
            index[json::toStd(QStringLiteral("id:") + QString::number(*file.id))] =
                json::toStd(key);
        if (!writeWhole(dir + QStringLiteral("/index.json"), json::dump(index)))
            AppLogger::warning(QStringLiteral("spreadsheet cache index not written"));
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("spreadsheet not cached: %1").arg(e.what()));
    }
}

QCoro::Task<void> ExcelFileCache::writeFromPath(ExcelFileModel file, QString localPath) {
    const auto bytes = readWhole(localPath, std::numeric_limits<qint64>::max());
    if (!bytes) co_return;
    auto writing = write(file, *bytes);
    co_await std::move(writing);
}

QCoro::Task<std::optional<QByteArray>> ExcelFileCache::readByFileName(QString name) {
    if (name.isEmpty()) co_return std::nullopt;
    co_return readIndexed(name);
}

QCoro::Task<std::optional<QByteArray>> ExcelFileCache::readByFileId(QString id) {
    if (id.isEmpty()) co_return std::nullopt;
    // The prefix must match the one used in write, and it keeps an id from being looked up as a
    // plain file name.
    co_return readIndexed(QStringLiteral("id:") + id);
}

}  // namespace qm::spreadsheet
