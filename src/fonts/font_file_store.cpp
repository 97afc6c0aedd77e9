/*
 * Stores font files in one folder and judges whether a referenced font can be used. The inspector
 * reduces a reference to a file name, looks that name up in two per-run memories, and only then
 * goes to the disk. inspect() continues through existence, digest and container type to
 * registration with the text engine, while probe() stops at the first four bytes. Because the
 * memories answer first, a file rewritten under a known name is looked at again only after
 * onFontWritten() or clearSessionCache().
 */
#include "fonts/font_file_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "core/settings/file_paths.h"
#include "element_model/fonts/font_files.h"
#include "element_model/fonts/font_upload_policy.h"
#include "foundation/app_logger.h"
#include "foundation/atomic_write.h"
#include "foundation/safe_path.h"

namespace qm::fonts {

namespace {

// The caller must have checked that there are at least four bytes. Reading them as unsigned keeps
// values above 0x7F from being sign-extended into the higher bytes.
std::uint32_t be32(const QByteArray& b) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Packs four characters in the same order as be32(), so tag("OTTO") is 0x4F54544F and can serve as
// a case label. The array length of 5 counts the closing zero and rejects tags of another length
// at compile time.
constexpr std::uint32_t tag(const char (&t)[5]) {
    return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
           std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

// The per-run memory; UI thread only, touched between awaits.
QHash<QString, FontFileInspection>& sessionInvalid() {
    // Keyed by local file name alone, not by store or full reference: two addresses ending in
    // "a.ttf" share one verdict, and so do two stores.
    static QHash<QString, FontFileInspection> m;
    return m;
}

QSet<QString>& loadedLocalNames() {
    // Names whose bytes the engine has accepted. inspect() and probe() answer for them without
    // opening the file.
    static QSet<QString> s;
    return s;
}

}  // namespace

QString fontFileStateName(FontFileState s) {
    switch (s) {
        case FontFileState::usable:
            return QStringLiteral("usable");
        case FontFileState::missing:
            return QStringLiteral("missing");
        case FontFileState::unreadable:
            return QStringLiteral("unreadable");
        case FontFileState::invalidContent:
            return QStringLiteral("invalidContent");
        case FontFileState::unsupported:
            return QStringLiteral("unsupported");
    }
    return {};
}

QString fontFileProbeStateName(FontFileProbeState s) {
    switch (s) {
        case FontFileProbeState::missing:
            return QStringLiteral("missing");
        case FontFileProbeState::present:
            return QStringLiteral("present");
        case FontFileProbeState::unreadable:
            return QStringLiteral("unreadable");
        case FontFileProbeState::invalidContent:
            return QStringLiteral("invalidContent");
        case FontFileProbeState::unsupported:
            return QStringLiteral("unsupported");
    }
    return {};
}

FontContainerFormat FontFileHeader::probe(const QByteArray& bytes) {
    if (bytes.size() < 4) return FontContainerFormat::invalidContent;
    switch (be32(bytes)) {
        case 0x00010000u:
        case tag("OTTO"):
        case tag("true"):
        case tag("typ1"):
            return FontContainerFormat::sfnt;
        case tag("ttcf"):
            return FontContainerFormat::ttc;
        case tag("wOFF"):
        case tag("wOF2"):
            return FontContainerFormat::woff;
        default:
            return FontContainerFormat::invalidContent;
    }
}

bool FontFileHeader::isEngineSupported(const QByteArray& bytes) {
    return probe(bytes) == FontContainerFormat::sfnt;
}

// ---- store

FontFileStore& FontFileStore::instance() {
    static FontFileStore store;
    return store;
}

FontFileStore::FontFileStore(QString baseFolder) : base_(std::move(baseFolder)) {}

QString FontFileStore::baseFolder() const {
    // Asked afresh on each call when no folder was given, so a later change of the program's
    // folder is followed.
    return base_.isEmpty() ? core::FilePaths::fontDownloadFolderPath() : base_;
}

QString FontFileStore::directory() const {
    return QDir(baseFolder()).filePath(QStringLiteral("fonts"));
}

std::optional<QString> FontFileStore::fileOf(const QString& name) const {
    return SafePath::join(directory(), name);
}

// Creates the folder when it is not there yet. Saving does not touch the inspector's memories;
// onFontWritten() is what drops an old verdict on the same name.
QCoro::Task<bool> FontFileStore::save(QString name, QByteArray bytes) {
    const auto file = fileOf(name);
    if (!file) co_return false;
    if (!QDir().mkpath(directory())) co_return false;
    QString error;
    if (!atomicWrite(*file, bytes, &error)) {
        AppLogger::warning(QStringLiteral("font not saved: %1 (%2)").arg(name, error));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> FontFileStore::mirrorLegacyFile(QString name, QByteArray bytes) {
    // Store and legacy folder are one folder: the file found is already in both.
    Q_UNUSED(name);
    Q_UNUSED(bytes);
    co_return;
}

QCoro::Task<std::optional<QByteArray>> FontFileStore::read(QString name) {
    const auto file = fileOf(name);
    if (!file) co_return std::nullopt;
    QFile f(*file);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) co_return std::nullopt;
    QByteArray bytes = f.readAll();
    // readAll() has no error result of its own and may return only part of the file, so the error
    // state must be checked before the bytes are passed on.
    if (f.error() != QFileDevice::NoError) co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<bool> FontFileStore::exists(QString name) {
    const auto file = fileOf(name);
    if (!file) co_return false;
    const QFileInfo dir(directory());
    // A folder that does not exist yet simply holds no fonts and leads to false. One that is a
    // plain file or cannot be entered throws, which keeps "not there" apart from "cannot tell".
    if (dir.exists() && (!dir.isDir() || !dir.isExecutable())) {
        throw FontStoreError("the fonts folder cannot be looked at");
    }
    const QFileInfo info(*file);
    co_return info.exists() && info.isFile();
}

QCoro::Task<bool> FontFileStore::loadIntoEngine(QString name, QByteArray bytes) {
    try {
        auto loading = model::FontPathExtension::loadFont(name, bytes);
        // The await must stay inside the try, since an exception thrown in the task comes out
        // here. Callers then see a refused font as false.
        co_return co_await std::move(loading);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("font not registered: %1 (%2)").arg(name, e.what()));
        co_return false;
    }
}

// Goes straight from disk to engine: the container type is not checked here, and the inspector
// does not learn that the name was loaded.
QCoro::Task<bool> FontFileStore::loadLocal(QString name) {
    auto reading = read(name);
    const auto bytes = co_await std::move(reading);
    if (!bytes) co_return false;
    auto loading = loadIntoEngine(name, *bytes);
    co_return co_await std::move(loading);
}

// ---- inspector

QString FontFileInspection::toString() const {
    return QStringLiteral("FontFileInspection(") + path + QStringLiteral(" -> ") + localName +
           QStringLiteral(": ") + fontFileStateName(state) + QStringLiteral(")");
}

QString FontFileInspector::localFileNameOf(const QString& reference) {
    if (reference.isEmpty()) return {};
    // Query and fragment are cut only from addresses. In a local path '#' is an ordinary
    // character, so "C:\fonts\my#1.ttf" gives "my#1.ttf".
    if (model::FontUploadPolicy::isFontUrl(reference)) {
        QString url = reference;
        const qsizetype q = url.indexOf(QLatin1Char('?'));
        if (q >= 0) url.truncate(q);
        const qsizetype h = url.indexOf(QLatin1Char('#'));
        if (h >= 0) url.truncate(h);
        return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    }
    QString path = reference;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Records a bad verdict and hands it back, so inspect() can return through it. Missing and
// unreadable results bypass it there, because they may change without a write and should be tested
// again.
FontFileInspection FontFileInspector::remember(const FontFileInspection& inspection) {
    if (inspection.state != FontFileState::usable) {
        sessionInvalid().insert(inspection.localName, inspection);
    }
    return inspection;
}

void FontFileInspector::markUsable(const QString& reference) {
    const QString name = localFileNameOf(reference);
    if (name.isEmpty()) return;
    // The bad verdicts are consulted before the loaded names, so a stale one left here would hide
    // the font's new state.
    sessionInvalid().remove(name);
    loadedLocalNames().insert(name);
}

void FontFileInspector::onFontWritten(const QString& reference) {
    const QString name = localFileNameOf(reference);
    if (name.isEmpty()) {
        // Without a name there is no telling which file changed, so everything is forgotten.
        clearSessionCache();
        return;
    }
    sessionInvalid().remove(name);
    // The name must leave this set too, or inspect() would report usable without registering the
    // new bytes.
    loadedLocalNames().remove(name);
}

void FontFileInspector::clearSessionCache() {
    sessionInvalid().clear();
    loadedLocalNames().clear();
}

QCoro::Task<FontFileInspection> FontFileInspector::inspect(QString reference,
                                                           FontFileStore* store) {
    FontFileStore& s = store ? *store : FontFileStore::instance();
    const QString name = localFileNameOf(reference);
    if (name.isEmpty()) co_return FontFileInspection{reference, {}, FontFileState::missing};
    if (const auto it = sessionInvalid().constFind(name); it != sessionInvalid().cend()) {
        // The stored record is returned unchanged, so its path is the reference that first failed,
        // which may differ from the one asked about now.
        co_return *it;
    }
    if (loadedLocalNames().contains(name)) {
        co_return FontFileInspection{reference, name, FontFileState::usable};
    }
    // A name that cannot be one segment of the fonts folder names nothing there.
    if (!SafePath::isSafeSegment(name)) {
        co_return FontFileInspection{reference, name, FontFileState::missing};
    }
    bool present = false;
    try {
        auto looking = s.exists(name);
        present = co_await std::move(looking);
    } catch (const std::exception&) {
        // Returned without being remembered: once the folder can be entered again, the next call
        // gets a fresh answer.
        co_return FontFileInspection{reference, name, FontFileState::unreadable};
    }
    if (!present) co_return FontFileInspection{reference, name, FontFileState::missing};
    const auto file = s.fileOf(name);
    QFile f(file.value_or(QString()));
    if (!file || !f.open(QIODevice::ReadOnly)) {
        co_return FontFileInspection{reference, name, FontFileState::unreadable};
    }
    // The whole file is needed, both for the digest and for registration.
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        co_return FontFileInspection{reference, name, FontFileState::unreadable};
    }
    f.close();
    if (bytes.isEmpty()) {
        co_return remember({reference, name, FontFileState::invalidContent});
    }
    // A file named by a digest that is not its own was damaged or replaced.
    if (const QString stem = model::FontUploadPolicy::fontFamilyOf(name);
        model::FontUploadPolicy::isDigestName(stem) &&
        stem.compare(model::FontUploadPolicy::sha256OfBytes(bytes), Qt::CaseInsensitive) != 0) {
        co_return remember({reference, name, FontFileState::invalidContent});
    }
    switch (FontFileHeader::probe(bytes)) {
        case FontContainerFormat::ttc:
        case FontContainerFormat::woff:
            // These may be intact fonts, yet the engine is given single sfnt faces only, so they
            // are kept apart from damaged files.
            co_return remember({reference, name, FontFileState::unsupported});
        case FontContainerFormat::invalidContent:
            co_return remember({reference, name, FontFileState::invalidContent});
        case FontContainerFormat::sfnt:
            break;
    }
    // The last test is the engine itself. A refusal is remembered as invalid content, which spares
    // later calls the read, the digest and another attempt.
    auto loading = s.loadIntoEngine(name, bytes);
    if (!co_await std::move(loading)) {
        co_return remember({reference, name, FontFileState::invalidContent});
    }
    markUsable(name);
    co_return FontFileInspection{reference, name, FontFileState::usable};
}

// A cheaper test than inspect(): it compares no digest and does not ask the engine. A damaged file
// whose first four bytes are intact is therefore present here but invalidContent there.
QCoro::Task<FontFileProbe> FontFileInspector::probe(QString reference, FontFileStore* store) {
    FontFileStore& s = store ? *store : FontFileStore::instance();
    const QString name = localFileNameOf(reference);
    if (name.isEmpty()) co_return FontFileProbe{FontFileProbeState::missing};
    if (const auto it = sessionInvalid().constFind(name); it != sessionInvalid().cend()) {
        // inspect() remembers only unsupported and invalidContent, so whatever is not the first is
        // the second.
        co_return FontFileProbe{it->state == FontFileState::unsupported
                                    ? FontFileProbeState::unsupported
                                    : FontFileProbeState::invalidContent};
    }
    if (loadedLocalNames().contains(name)) co_return FontFileProbe{FontFileProbeState::present};
    const auto file = s.fileOf(name);
    if (!file) co_return FontFileProbe{FontFileProbeState::missing};
    QFile f(*file);
    if (!f.exists()) co_return FontFileProbe{FontFileProbeState::missing};
    if (!f.open(QIODevice::ReadOnly)) co_return FontFileProbe{FontFileProbeState::unreadable};
    if (f.size() < 1) co_return FontFileProbe{FontFileProbeState::invalidContent};
    // A file of one to three bytes gives a short read without an error, and the header test then
    // reports it as invalid.
    const QByteArray head = f.read(4);
    if (f.error() != QFileDevice::NoError) {
        co_return FontFileProbe{FontFileProbeState::unreadable};
    }
    switch (FontFileHeader::probe(head)) {
        case FontContainerFormat::sfnt:
            co_return FontFileProbe{FontFileProbeState::present};
        case FontContainerFormat::ttc:
        case FontContainerFormat::woff:
            co_return FontFileProbe{FontFileProbeState::unsupported};
        case FontContainerFormat::invalidContent:
            break;
    }
    co_return FontFileProbe{FontFileProbeState::invalidContent};
}

}  // namespace qm::fonts
