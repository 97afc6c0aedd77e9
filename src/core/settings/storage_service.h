#pragma once
// The program's small persistent settings: one per-user settings file with typed reads and
// writes. Reads come from an in-memory copy loaded when the store opens; writes go to the
// file at once and report whether it took them. No operation throws except opening.
//
// The file is a JSON object of texts, rewritten whole under a temporary name at each change:
// QSettings's own writer can leave an empty or cut file on a full disk and still report
// success. An earlier version's settings.ini is read once, when no JSON file exists yet.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

namespace qm::core {

class StorageService {
public:
    static StorageService& instance();

    // Opens the settings file and reads the token into memory. Logs and rethrows a failure.
    QCoro::Task<void> init();
    // Opens the settings file alone; the default is settings.json in the per-user
    // configuration folder. Throws std::runtime_error when it cannot be read or created. A file
    // whose content cannot be read (not JSON, a value of the wrong type) is moved aside to
    // settings.json.unreadable-<date>-<time> and the store opens empty.
    void open(const QString& filePath = {});
    // The file moved aside by the last open, once: the start-up tells the user.
    std::optional<QString> takeSetAsideFile();
    bool isOpen() const;
    QString filePath() const;
    static QString defaultFilePath();

    std::optional<QString> getString(const QString& key) const;
    bool setString(const QString& key, const QString& value);
    std::optional<bool> getBool(const QString& key) const;
    bool setBool(const QString& key, bool value);
    std::optional<double> getDouble(const QString& key) const;
    bool setDouble(const QString& key, double value);
    std::optional<QStringList> getStringList(const QString& key) const;
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    bool containsKey(const QString& key) const;
    QStringList keys() const;

    // Empties the whole store; the sign-in token belongs to it and goes as well.
    QCoro::Task<bool> clear();

    // Tests: back to the unopened state.
    void close();

private:
    StorageService();
    ~StorageService();

    void openOrLog();
    std::optional<QString> read(const QString& key, const char* failure) const;
    bool write(const QString& key, const std::optional<QString>& value, const char* failure);
    // Writes these values as the whole file; mutex_ held.
    bool save(const QHash<QString, QString>& values);

    mutable QMutex mutex_;
    bool open_ = false;
    QString path_;
    QHash<QString, QString> values_;
    QString setAside_;
};

// Static shortcuts to StorageService::instance().
namespace Storage {
inline std::optional<QString> getString(const QString& k) {
    return StorageService::instance().getString(k);
}
inline bool setString(const QString& k, const QString& v) {
    return StorageService::instance().setString(k, v);
}
inline std::optional<bool> getBool(const QString& k) {
    return StorageService::instance().getBool(k);
}
inline bool setBool(const QString& k, bool v) {
    return StorageService::instance().setBool(k, v);
}
inline std::optional<double> getDouble(const QString& k) {
    return StorageService::instance().getDouble(k);
}
inline bool setDouble(const QString& k, double v) {
    return StorageService::instance().setDouble(k, v);
}
inline std::optional<QStringList> getStringList(const QString& k) {
    return StorageService::instance().getStringList(k);
}
inline bool setStringList(const QString& k, const QStringList& v) {
    return StorageService::instance().setStringList(k, v);
}
inline bool remove(const QString& k) {
    return StorageService::instance().remove(k);
}
}  // namespace Storage

}  // namespace qm::core
