/*
 * Works out, creates and remembers the folders for lasting data and for caches. Each init first
 * makes its folders through prepared and then stores their paths in one shared, mutex-guarded
 * record; the getters of stored paths go through readField, which refuses an empty field. The two
 * groups are set up and reset separately, so both init calls are needed before the getters of both
 * classes work.
 */
#include "core/settings/file_paths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>
#include <stdexcept>

namespace qm::core {

namespace {

// An empty string means not set yet. One mutex covers both groups.
struct Paths {
    QMutex mutex;
    QString appDataRoot, database, printerTemplates;
    QString cacheRoot, printPreview, apiData, tempFiles;
};

Paths& paths() {
    static Paths p;
    return p;
}

// mkpath also succeeds when the folder exists, so init can run again over existing folders.
QString prepared(const QString& base, const QString& name) {
    const QString path = QDir(base).filePath(name);
    if (!QDir().mkpath(path)) {
        throw std::runtime_error("cannot create the folder " +
                                 QDir::toNativeSeparators(path).toStdString());
    }
    return QDir::toNativeSeparators(path);
}

QString need(const QString& value, const char* name) {
    if (value.isEmpty()) throw std::logic_error(std::string(name) + " read before init");
    return value;
}

// The pointer to member picks the field, so lock, check and copy sit in one place. The caller gets
// its own copy, which stays valid after the lock is gone.
QString readField(QString Paths::*field, const char* name) {
    QMutexLocker lock(&paths().mutex);
    return need(paths().*field, name);
}

}  // namespace

void FilePaths::init() {
    const QString root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (root.isEmpty() || !QDir().mkpath(root)) {
        throw std::runtime_error("no application data folder");
    }
    const QString nativeRoot = QDir::toNativeSeparators(root);
    const QString db = prepared(root, QStringLiteral("db_data"));
    const QString templates = prepared(root, QStringLiteral("printerTemplates"));
    // Only created here; its path is not kept.
    prepared(root, QStringLiteral("templates"));
    // Locked after the disk work: a folder that fails throws before this point and leaves the old
    // paths untouched, and readers do not wait for the disk.
    QMutexLocker lock(&paths().mutex);
    paths().appDataRoot = nativeRoot;
    paths().database = db;
    paths().printerTemplates = templates;
}

QString FilePaths::appDataRootPath() {
    return readField(&Paths::appDataRoot, "appDataRootPath");
}
QString FilePaths::databaseFolderPath() {
    return readField(&Paths::database, "databaseFolderPath");
}
QString FilePaths::printerTemplateFolderPath() {
    return readField(&Paths::printerTemplates, "printerTemplateFolderPath");
}
QString FilePaths::fontDownloadFolderPath() {
    return readField(&Paths::appDataRoot, "fontDownloadFolderPath");
}

bool FilePaths::isInitialized() {
    QMutexLocker lock(&paths().mutex);
    // init sets the fields together under the lock, so one field answers for the group.
    return !paths().appDataRoot.isEmpty();
}

void FilePaths::reset() {
    QMutexLocker lock(&paths().mutex);
    paths().appDataRoot.clear();
    paths().database.clear();
    paths().printerTemplates.clear();
}

QString CacheFilePaths::platformCacheBase() {
#if defined(Q_OS_WIN)
    // On Windows the temporary folder normally lies in the user's own profile, so it is not shared
    // in the way described below.
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
#else
    // The shared temporary folder is open to every user; a fixed name there could be taken
    // over by another account. The per-user cache folder is private.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
#endif
}

void CacheFilePaths::init() {
    const QString base = platformCacheBase();
    if (base.isEmpty()) throw std::runtime_error("no cache folder");
    const QString root = prepared(base, QStringLiteral("quillmark_pro_cache"));
    const QString preview = prepared(root, QStringLiteral("print_preview_cache"));
    const QString api = prepared(root, QStringLiteral("apiDataCache"));
    const QString temp = prepared(root, QStringLiteral("tempFiles"));
    // As in FilePaths::init, the four paths are set together or not at all.
    QMutexLocker lock(&paths().mutex);
    paths().cacheRoot = root;
    paths().printPreview = preview;
    paths().apiData = api;
    paths().tempFiles = temp;
}

QString CacheFilePaths::cacheRootDirectoryPath() {
    return readField(&Paths::cacheRoot, "cacheRootDirectoryPath");
}
QString CacheFilePaths::printPreviewCacheDirectoryPath() {
    return readField(&Paths::printPreview, "printPreviewCacheDirectoryPath");
}
QString CacheFilePaths::apiDataCacheDirectoryPath() {
    return readField(&Paths::apiData, "apiDataCacheDirectoryPath");
}
QString CacheFilePaths::tempFileCacheDirectoryPath() {
    return readField(&Paths::tempFiles, "tempFileCacheDirectoryPath");
}

bool CacheFilePaths::isInitialized() {
    QMutexLocker lock(&paths().mutex);
    return !paths().cacheRoot.isEmpty();
}

// Forgets the paths only; folders and files stay on disk.
void CacheFilePaths::reset() {
    QMutexLocker lock(&paths().mutex);
    paths().cacheRoot.clear();
    paths().printPreview.clear();
    paths().apiData.clear();
    paths().tempFiles.clear();
}

}  // namespace qm::core
