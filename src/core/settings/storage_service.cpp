/*
 * Keeps all settings as texts in a hash and mirrors them in one JSON file; the typed getters and
 * setters convert on top of read() and write(). open() has to succeed first: until then reads give
 * none and writes return false. A change goes to the file as a whole before memory takes it, so
 * the two agree after a failed write. init() opens the file and then preloads the secret store,
 * which in turn keeps its removal markers here. One mutex guards the hash, the path and the open
 * flag.
 */
#include "core/settings/storage_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <stdexcept>
#include <utility>

#include "core/settings/secret_store.h"
#include "core/settings/storage_constants.h"
#include "foundation/app_logger.h"
#include "foundation/atomic_write.h"
#include "foundation/json.h"

namespace qm::core {

namespace {

const char* kNotInitialized = "StorageService not initialized. Call init() first.";

QString fromUtf8(const char* s) {
    return QString::fromUtf8(s);
}

// Read and write for the owner alone, mode 0600 on Unix. The result is not checked, so a save does
// not fail where permissions cannot be set.
void restrictToOwner(const QString& path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray encode(const QHash<QString, QString>& values) {
    QStringList keys = values.keys();
    keys.sort();  // the same settings give the same bytes
    Json j = Json::object();
    for (const QString& key : keys) j[key.toStdString()] = json::str(values.value(key));
    return json::dump(j);
}

// Takes all or nothing: a file such as {"a": 1} throws because the value is no text, and open()
// then sets the whole file aside.
QHash<QString, QString> decode(const QByteArray& bytes) {
    const Json j = json::parse(bytes);
    if (!j.is_object()) throw FormatError("not an object");
    QHash<QString, QString> values;
    for (const auto& [key, value] : j.items()) {
        if (!value.is_string()) throw FormatError("a setting that is not a text");
        values.insert(json::toQString(key), json::toQString(value.get<std::string>()));
    }
    return values;
}

// The settings an earlier version kept in settings.ini beside the file, if any.
std::optional<QHash<QString, QString>> readLegacyIni(const QString& path) {
    const QString ini = QFileInfo(path).absolutePath() + QStringLiteral("/settings.ini");
    if (!QFileInfo::exists(ini)) return std::nullopt;
    const QSettings settings(ini, QSettings::IniFormat);
    // An ini file that exists but cannot be read throws, which ends open(), instead of starting
    // with defaults as if there were none.
    if (settings.status() != QSettings::NoError) {
        throw std::runtime_error("cannot read the settings file " + ini.toStdString());
    }
    QHash<QString, QString> values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

// Moves the file to a name beside it that tells when; that name, or empty when it cannot.
QString setAside(const QString& path) {
    const QString stem = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A second file set aside within the same second gets "-2" after its name, up to "-99". A
    // failed rename ends the search, since another name beside it would hardly do better.
    for (int n = 1; n < 100; ++n) {
        const QString aside = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        if (QFileInfo::exists(aside)) continue;
        if (QFile::rename(path, aside)) return aside;
        break;
    }
    return {};
}

}  // namespace

StorageService::StorageService() = default;
StorageService::~StorageService() = default;

StorageService& StorageService::instance() {
    static StorageService s;
    return s;
}

QString StorageService::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/settings.json");
}

namespace {
void logInitFailure(const std::exception& e) {
    AppLogger::error(QStringLiteral("本地存储服务初始化失败"), QString::fromUtf8(e.what()));
}
void logInitSuccess() {
    // The preload has run by now, so a saved token is in memory and reaches the logger before the
    // success line is written.
    if (const auto token = SecretStore::instance().cached(StorageConstants::lastUserToken)) {
        AppLogger::addSecret(*token);
    }
    AppLogger::info(QStringLiteral("本地存储服务初始化成功"));
}
}  // namespace

void StorageService::openOrLog() {
    try {
        open();
    } catch (const std::exception& e) {
        logInitFailure(e);
        // Thrown on so that init() ends here and the secret store is not preloaded without its
        // markers.
        throw;
    }
}

QCoro::Task<void> StorageService::init() {
    // Must come before the preload: with the store closed, pendingRemovals() returns an empty
    // list, and a secret due for removal would be read back in.
    openOrLog();
    const QStringList secrets{StorageConstants::lastUserToken};
    co_await SecretStore::instance().preload(secrets);
    logInitSuccess();
}

// Brings the file into memory, from the given path or the default one. It throws when the folder
// cannot be made or the file cannot be read; content that does not decode is moved aside instead.
// A settings.ini is looked for only when the JSON file does not exist.
void StorageService::open(const QString& filePath) {
    const QString path = filePath.isEmpty() ? defaultFilePath() : filePath;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw std::runtime_error("cannot create the settings folder " +
                                 info.absolutePath().toStdString());
    }
    // A file that may not be read can still have good content, so it is left where it is and the
    // start fails.
    if (info.exists() && !info.isReadable()) {
        throw std::runtime_error("cannot read the settings file " + path.toStdString());
    }
    QHash<QString, QString> values;
    if (info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read the settings file " + path.toStdString());
        }
        try {
            values = decode(file.readAll());
        } catch (const std::exception& e) {
            // Closed before the rename, because Windows does not rename a file that is open.
            file.close();
            // Refusing it would stop every start; overwriting it would lose it. It is kept
            // beside under a dated name, and the program starts with the defaults.
            const QString aside = setAside(path);
            if (aside.isEmpty()) {
                throw std::runtime_error("cannot read the settings file " + path.toStdString() +
                                         ": " + e.what() + "; it cannot be moved aside either");
            }
            AppLogger::warning(QStringLiteral("the settings file could not be read (%1); it was "
                                              "moved to %2 and the defaults are used")
                                   .arg(QString::fromUtf8(e.what()), aside));
            // This lock ends with the catch block; the mutex is not recursive, so it has to be
            // free again before the lock below.
            QMutexLocker lock(&mutex_);
            setAside_ = aside;
        }
    } else if (auto legacy = readLegacyIni(path)) {
        values = std::move(*legacy);
        QString error;
        if (atomicWrite(path, encode(values), &error)) {
            restrictToOwner(path);
            AppLogger::info(QStringLiteral("settings moved from settings.ini to ") + path);
        } else {
            // The old file stays; the next change that can be written writes them all.
            AppLogger::warning(QStringLiteral("settings not moved from settings.ini: ") + error);
        }
    }
    // State changes only after every step that can throw, so a failed open() leaves the earlier
    // path and values in force.
    QMutexLocker lock(&mutex_);
    open_ = true;
    path_ = path;
    values_ = std::move(values);
}

// The caller holds mutex_, since path_ is read here. It writes the hash it is given and leaves
// values_ to the caller.
bool StorageService::save(const QHash<QString, QString>& values) {
    QString error;
    if (!atomicWrite(path_, encode(values), &error)) {
        AppLogger::warning(QStringLiteral("cannot write the settings file: ") + error);
        return false;
    }
    restrictToOwner(path_);
    return true;
}

bool StorageService::isOpen() const {
    QMutexLocker lock(&mutex_);
    return open_;
}

QString StorageService::filePath() const {
    QMutexLocker lock(&mutex_);
    return open_ ? path_ : QString();
}

// Hands out the name once; a second call gives none until open() sets another file aside.
std::optional<QString> StorageService::takeSetAsideFile() {
    QMutexLocker lock(&mutex_);
    if (setAside_.isEmpty()) return std::nullopt;
    return std::exchange(setAside_, QString());
}

// Drops only the memory side. The file already holds each accepted change, so nothing needs
// writing.
void StorageService::close() {
    QMutexLocker lock(&mutex_);
    setAside_.clear();
    open_ = false;
    path_.clear();
    values_.clear();
}

// The failure text names the calling getter's action in the log. A missing key is an ordinary none
// and is not logged; a closed store is.
std::optional<QString> StorageService::read(const QString& key, const char* failure) const {
    QMutexLocker lock(&mutex_);
    if (!open_) {
        lock.unlock();
        AppLogger::error(fromUtf8(failure) + key, QString::fromUtf8(kNotInitialized));
        return std::nullopt;
    }
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

// A value sets the key and none removes it. The whole file is written even when the value is
// unchanged or the key was absent, and the lock is held throughout, so two writers cannot
// overwrite each other's change.
bool StorageService::write(const QString& key, const std::optional<QString>& value,
                           const char* failure) {
    QMutexLocker lock(&mutex_);
    if (!open_) {
        lock.unlock();
        AppLogger::error(fromUtf8(failure) + key, QString::fromUtf8(kNotInitialized));
        return false;
    }
    // The memory copy changes only once the file holds the change.
    QHash<QString, QString> next = values_;
    if (value) {
        next.insert(key, *value);
    } else {
        next.remove(key);
    }
    if (!save(next)) {
        lock.unlock();
        AppLogger::error(fromUtf8(failure) + key, QStringLiteral("cannot write the settings file"));
        return false;
    }
    values_ = std::move(next);
    return true;
}

std::optional<QString> StorageService::getString(const QString& key) const {
    return read(key, "获取字符串失败: ");
}

bool StorageService::setString(const QString& key, const QString& value) {
    return write(key, value, "存储字符串失败: ");
}

std::optional<bool> StorageService::getBool(const QString& key) const {
    const char* failure = "获取布尔值失败: ";
    const auto text = read(key, failure);
    if (!text) return std::nullopt;
    // Only the exact texts setBool() writes are accepted; "True" or "1" is logged and read as
    // none.
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
    AppLogger::error(fromUtf8(failure) + key, QStringLiteral("not a boolean"));
    return std::nullopt;
}

bool StorageService::setBool(const QString& key, bool value) {
    return write(key, value ? QStringLiteral("true") : QStringLiteral("false"), "存储布尔值失败: ");
}

std::optional<double> StorageService::getDouble(const QString& key) const {
    const char* failure = "获取浮点数失败: ";
    const auto text = read(key, failure);
    if (!text) return std::nullopt;
    bool ok = false;
    const double d = text->toDouble(&ok);
    if (ok) return d;
    AppLogger::error(fromUtf8(failure) + key, QStringLiteral("not a number"));
    return std::nullopt;
}

bool StorageService::setDouble(const QString& key, double value) {
    // The shortest text that reads back as the same double: 0.1 is stored as "0.1", not as a long
    // row of digits. Both directions use the C locale, so the decimal sign is a point in any
    // language.
    return write(key, QString::number(value, 'g', QLocale::FloatingPointShortest),
                 "存储浮点数失败: ");
}

std::optional<QStringList> StorageService::getStringList(const QString& key) const {
    const char* failure = "获取字符串列表失败: ";
    const auto text = read(key, failure);
    if (!text) return std::nullopt;
    // The list is JSON inside a text setting. One element that is no text makes the whole list
    // none, so callers do not get a shortened list.
    try {
        const Json j = json::parse(text->toUtf8());
        if (!j.is_array()) throw FormatError("not a list");
        QStringList out;
        for (const Json& e : j) {
            if (!e.is_string()) throw FormatError("not a list of texts");
            out.append(json::toQString(e.get<std::string>()));
        }
        return out;
    } catch (const std::exception& e) {
        AppLogger::error(fromUtf8(failure) + key, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// An empty list is stored as "[]" and reads back as an empty list, which differs from none for a
// key never set.
bool StorageService::setStringList(const QString& key, const QStringList& value) {
    Json j = Json::array();
    for (const QString& s : value) j.push_back(json::str(s));
    return write(key, QString::fromUtf8(json::dump(j)), "存储字符串列表失败: ");
}

bool StorageService::remove(const QString& key) {
    return write(key, std::nullopt, "删除键失败: ");
}

bool StorageService::containsKey(const QString& key) const {
    QMutexLocker lock(&mutex_);
    // A closed store has an empty hash, so this gives false without an error in the log.
    return values_.contains(key);
}

QStringList StorageService::keys() const {
    QMutexLocker lock(&mutex_);
    // The order is that of the hash and not fixed; sort the result where order matters.
    return values_.keys();
}

namespace {
void logClearFailure() {
    AppLogger::error(QStringLiteral("删除键失败: *"), QStringLiteral("cannot clear the settings"));
}
}  // namespace

QCoro::Task<bool> StorageService::clear() {
    bool ok = false;
    {
        // The braces free the mutex before the co_await below: the secret store asks isOpen() when
        // it marks a removal, which would block on a lock still held here.
        QMutexLocker lock(&mutex_);
        if (open_) {
            ok = save({});
            if (ok) values_.clear();
        }
    }
    if (!ok) logClearFailure();
    // Runs even when the file could not be cleared, so the token goes either way. Coming after the
    // clearing, a removal marker set here is not wiped with the other settings.
    const bool tokenGone = co_await SecretStore::instance().remove(StorageConstants::lastUserToken);
    co_return ok&& tokenGone;
}

}  // namespace qm::core
