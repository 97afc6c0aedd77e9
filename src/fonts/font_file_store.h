#pragma once
// Where font files lie, how their first bytes tell their container, and whether a stored
// font is usable, with a per-run memory of files found bad or already registered.
//
// Names come from templates and the cloud: they reach the disk only as one safe segment in
// the fonts folder; anything else counts as missing.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace qm::fonts {

enum class FontContainerFormat { sfnt, ttc, woff, invalidContent };
enum class FontFileState { usable, missing, unreadable, invalidContent, unsupported };
enum class FontFileProbeState { missing, present, unreadable, invalidContent, unsupported };

QString fontFileStateName(FontFileState s);
QString fontFileProbeStateName(FontFileProbeState s);

namespace FontFileHeader {
// Looks at the first four bytes only.
FontContainerFormat probe(const QByteArray& bytes);
// Only single sfnt faces are ever handed to the text engine.
bool isEngineSupported(const QByteArray& bytes);
}  // namespace FontFileHeader

// Raised by exists() when the folder cannot be looked at.
class FontStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fonts folder of the application-data folder. Store and legacy folder are the same
// folder here, so mirroring has nothing to do.
class FontFileStore {
public:
    static FontFileStore& instance();
    // A store over "fonts" in baseFolder (tests); the instance uses the program's folder.
    explicit FontFileStore(QString baseFolder = {});

    // The folder "fonts" lies in; the catalogue's font paths are resolved against it too.
    QString baseFolder() const;
    QString directory() const;
    // The file of a name in the folder; none when the name is not one safe segment.
    std::optional<QString> fileOf(const QString& name) const;

    // Written through a temporary file and a rename; false on any error or an unsafe name.
    QCoro::Task<bool> save(QString name, QByteArray bytes);
    QCoro::Task<void> mirrorLegacyFile(QString name, QByteArray bytes);
    // None when missing, unsafe or unreadable.
    QCoro::Task<std::optional<QByteArray>> read(QString name);
    // False for an unsafe name; FontStoreError when the folder cannot be looked at.
    QCoro::Task<bool> exists(QString name);
    // Registers the bytes under the family named after the file name without extension.
    QCoro::Task<bool> loadIntoEngine(QString name, QByteArray bytes);
    QCoro::Task<bool> loadLocal(QString name);

private:
    QString base_;
};

struct FontFileInspection {
    QString path;       // the reference as given
    QString localName;  // its stored file name
    FontFileState state = FontFileState::missing;
    bool operator==(const FontFileInspection&) const = default;
    QString toString() const;
};

struct FontFileProbe {
    FontFileProbeState state = FontFileProbeState::missing;
    bool operator==(const FontFileProbe&) const = default;
};

class FontFileInspector {
public:
    // Empty for empty; an address's basename (query and fragment cut first); otherwise the
    // last segment after backslashes became slashes.
    static QString localFileNameOf(const QString& reference);
    static QCoro::Task<FontFileInspection> inspect(QString reference,
                                                   FontFileStore* store = nullptr);
    // Reads at most four bytes; never registers or remembers.
    static QCoro::Task<FontFileProbe> probe(QString reference, FontFileStore* store = nullptr);
    static void markUsable(const QString& reference);
    static void onFontWritten(const QString& reference);
    static void clearSessionCache();

private:
    static FontFileInspection remember(const FontFileInspection& inspection);
};

}  // namespace qm::fonts
