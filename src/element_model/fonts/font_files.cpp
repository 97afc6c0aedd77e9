/*
 * Takes a text payload's font from its path to a registered family that text can be drawn in.
 * fontLoadPaths picks the paths, checkAndLoadFonts walks them for a label, and checkReadLoad finds
 * each file in the font folder and hands its bytes on to FontRegistry. A path reported missing can
 * then go with a download to saveFileAndReadBytesAndLoadFont, which stores, reads back and
 * registers. Files and families are both named from the base name, so two addresses ending in the
 * same file name share one file and one family.
 */
#include "element_model/fonts/font_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "element_model/canvas/element_geometry.h"
#include "element_model/fonts/font_registry.h"
#include "foundation/app_logger.h"
#include "foundation/atomic_write.h"
#include "foundation/safe_path.h"

namespace qm::model {

namespace {

const QString kFontsFolder = QStringLiteral("fonts");

// base/seg1/seg2/... with every segment checked.
std::optional<QString> safeJoin(const QString& base, const QString& relative) {
    QString path = base;
    // split keeps empty parts: "a//b" gives "a", "" and "b", and the empty one goes through
    // SafePath::join like the others.
    const QStringList segments = relative.split(QLatin1Char('/'));
    for (const QString& s : segments) {
        const auto next = SafePath::join(path, s);
        if (!next) return std::nullopt;
        path = *next;
    }
    return path;
}

}  // namespace

// The reference decides first. An unknown source or an upload without a file name gives an empty
// list even if fontPaths is filled; a cloud reference without an address, or no reference at all,
// falls back to the non-empty entries of fontPaths.
QStringList fontLoadPaths(const KELTextItem& item) {
    if (item.fontRef) {
        switch (item.fontRef->source) {
            case KelFontSource::unknown:
                return {};
            case KelFontSource::upload:
                if (item.fontRef->fileName.isEmpty()) return {};
                return {item.fontRef->fileName};
            case KelFontSource::cloud:
                if (item.fontRef->url) return {*item.fontRef->url};
                break;
        }
    }
    QStringList paths;
    if (item.fontPaths) {
        for (const QString& p : *item.fontPaths) {
            if (!p.isEmpty()) paths << p;
        }
    }
    return paths;
}

// Keeps fontPaths in step with the reference, because fontLoadPaths can fall back on it: a cloud
// address becomes its only entry, and an upload clears it so that no path of the former font
// remains. An unknown source leaves the old paths in the copy, though fontLoadPaths ignores them
// for that source.
KELTextItem withFont(const KELTextItem& item, const std::optional<KelFontRef>& ref) {
    KELTextItem t = item;
    t.fontRef = ref;
    if (!ref) {
        t.fontPaths.reset();
        return t;
    }
    switch (ref->source) {
        case KelFontSource::upload:
            t.fontPaths.reset();
            break;
        case KelFontSource::cloud:
            if (ref->url)
                t.fontPaths = QStringList{*ref->url};
            else
                t.fontPaths.reset();
            break;
        case KelFontSource::unknown:
            break;
    }
    return t;
}

// Having no font is an ordinary nullopt here, unlike in FontPathsExt, where an empty list throws.
std::optional<QString> KELTextItemArg::curFontPath(const KELTextItem& item) {
    const QStringList paths = fontLoadPaths(item);
    if (paths.isEmpty()) return std::nullopt;
    return paths.first();
}

QString FontPathsExt::curFontPath(const QStringList& paths) {
    if (paths.isEmpty()) throw std::out_of_range("curFontPath of an empty font path list");
    return paths.first();
}

QString FontPathExtension::baseName(const QString& fontPath) {
    // Both separators count: in "a/b\c.ttf" the later one is at 3, which leaves "c.ttf". With
    // neither, both searches give -1 and mid(0) returns the whole text; a trailing separator
    // leaves an empty name.
    const qsizetype cut =
        std::max(fontPath.lastIndexOf(QLatin1Char('/')), fontPath.lastIndexOf(QLatin1Char('\\')));
    return fontPath.mid(cut + 1);
}

QString FontPathExtension::familyName(const QString& fontPath) {
    const QString base = baseName(fontPath);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, so "Foo.Bold.ttf" gives "Foo.Bold". Without a dot, or with the
    // only one in front as in ".ttf", the base name stays whole; the family is therefore empty
    // only when the base name is.
    return dot <= 0 ? base : base.left(dot);
}

QString FontPathExtension::fontFileSubPath(const QString& fontPath) {
    return kFontsFolder + QLatin1Char('/') + baseName(fontPath);
}

QCoro::Task<std::optional<QString>> FontPathExtension::fontFile(const QString& fontPath,
                                                                const QString& baseFolder) {
    // baseName only strips folders, so a name such as ".." comes through it unchanged; the segment
    // check is still needed.
    const auto file = safeJoin(baseFolder, fontFileSubPath(fontPath));
    if (!file) {
        AppLogger::warning(QStringLiteral("font path refused, not a file name: ") + fontPath);
        co_return std::nullopt;
    }
    AppLogger::info(QStringLiteral("filePathFull == ") + *file);
    co_return file;
}

QCoro::Task<std::optional<QString>> FontPathExtension::checkFontFile(const QString& fontPath,
                                                                     const QString& baseFolder) {
    const auto file = co_await fontFile(fontPath, baseFolder);
    if (!file || !QFileInfo(*file).isFile()) co_return std::nullopt;
    co_return file;
}

QCoro::Task<bool> FontPathExtension::loadFont(const QString& fontPath, const QByteArray& bytes) {
    const QString family = familyName(fontPath);
    if (family.isEmpty()) co_return false;
    co_return FontRegistry::registerFont(family, bytes);
}

QCoro::Task<bool> FontPathExtension::readBytesAndLoadFont(const QString& fontPath,
                                                          const QString& baseFolder) {
    const auto bytes =
        co_await StringSubPath::znReadAsBytesDirectoryPath(fontFileSubPath(fontPath), baseFolder);
    if (!bytes) co_return false;
    co_return co_await loadFont(fontPath, *bytes);
}

// Both path arguments are references used again after the download, so the caller must keep them
// alive until the task finishes. checkAndLoadFonts and the StringSubPath tasks take copies
// instead.
QCoro::Task<std::optional<QByteArray>> FontPathExtension::saveFile(const QString& fontPath,
                                                                   Download download,
                                                                   const QString& baseFolder) {
    QElapsedTimer timer;
    timer.start();
    std::optional<QByteArray> bytes = co_await download();
    AppLogger::info(QStringLiteral("字体Byte下载: %1 ms").arg(timer.elapsed()));
    if (!bytes) co_return std::nullopt;
    // Takes the bare name because the write adds the "fonts" folder itself, whereas the read side
    // expects "fonts/name" under the same base folder. The result is dropped, so the caller gets
    // the bytes even when they were not stored.
    co_await StringSubPath::znWriteAsByteToDirectoryPath(baseName(fontPath), baseFolder, *bytes);
    co_return bytes;
}

QCoro::Task<bool> FontPathExtension::saveFileAndReadBytesAndLoadFont(const QString& fontPath,
                                                                     Download download,
                                                                     const QString& baseFolder) {
    const auto bytes = co_await saveFile(fontPath, std::move(download), baseFolder);
    if (!bytes) co_return false;
    // Reads the file back instead of registering the bytes in hand, so a failed write ends in
    // false unless an older file of that name is still there.
    co_return co_await readBytesAndLoadFont(fontPath, baseFolder);
}

QCoro::Task<bool> FontPathExtension::checkReadLoad(const QString& fontPath,
                                                   const QString& baseFolder) {
    const auto file = co_await checkFontFile(fontPath, baseFolder);
    // The result means "missing", the reverse of loadFont: no file gives true, a file that
    // registers gives false.
    if (!file) co_return true;
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("font file cannot be read: " + f.errorString().toStdString());
    }
    const QByteArray bytes = f.readAll();
    co_return !(co_await loadFont(fontPath, bytes));
}

bool FontPathExtension::isSameFontName(const QString& fontPath, const QString& other) {
    // Compares what decides the stored file, so the same file name under two different addresses
    // counts as one font.
    return baseName(fontPath) == baseName(other);
}

QStringList DrawAttributesList::fontPaths(const QList<DrawAttributeItem>& elements) {
    QStringList paths;
    for (const DrawAttributeItem& e : elements) {
        if (e.textItem) paths << fontLoadPaths(*e.textItem);
    }
    return paths;
}

QCoro::Task<QStringList> DrawAttributesList::checkAndLoadFonts(QList<DrawAttributeItem> elements,
                                                               QString baseFolder) {
    QStringList missing;
    // A path used by several elements is checked again for each one; FontRegistry recognises the
    // same bytes by digest and does not load them twice. An error thrown for one font ends the
    // loop, and later ones are not tried.
    for (const QString& path : fontPaths(elements)) {
        if (path.isEmpty()) continue;
        const bool isMissing = co_await FontPathExtension::checkReadLoad(path, baseFolder);
        if (isMissing && !missing.contains(path)) missing << path;
    }
    co_return missing;
}

void DrawAttributesList::processTextBeforeSave(QList<DrawAttributeItem>& elements,
                                               const QString& text) {
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const DrawAttributeItem& e = elements[i];
        if (!isRealText(e) || !e.textItem->content.isEmpty()) continue;
        // A separate copy, so the assignment below does not depend on e, which refers into the
        // same list.
        const DrawAttributeItem filled =
            e.copyWith({.textItem = e.textItem->copyWith({.content = text})});
        // Relies on ids being unique within the list, so that the first match is the element just
        // filled.
        for (qsizetype k = 0; k < elements.size(); ++k) {
            if (elements[k].id == filled.id) {
                elements[k] = filled;
                break;
            }
        }
    }
}

QCoro::Task<std::optional<QByteArray>> StringSubPath::znReadAsBytesDirectoryPath(
    QString relativePath, QString baseFolder) {
    const auto path = safeJoin(baseFolder, relativePath);
    QString error;
    if (path) {
        QFile f(*path);
        if (f.open(QIODevice::ReadOnly)) {
            QByteArray bytes = f.readAll();
            if (f.error() == QFileDevice::NoError) {
                AppLogger::info(QStringLiteral("数据本地读取成功==") + relativePath);
                co_return bytes;
            }
        }
        // Reached after a failed open as well as after a read that broke off; both leave their
        // reason in f.
        error = f.errorString();
    } else {
        error = QStringLiteral("unsafe path");
    }
    AppLogger::info(QStringLiteral("数据本地读取失败: ") + error + QStringLiteral("====") +
                    relativePath);
    co_return std::nullopt;
}

QCoro::Task<QString> StringSubPath::znWriteDirectoryPath(QString fileName, QString baseFolder) {
    const QString folder = DirectoryZN::znPathToTailSplice(baseFolder);
    if (QFileInfo(folder).isDir()) {
        AppLogger::info(QStringLiteral("文件夹已经存在: ") + folder);
    } else {
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("cannot create folder " + folder.toStdString());
        }
        AppLogger::info(QStringLiteral("创建新文件夹") + folder);
    }
    co_return SafePath::require(folder, fileName);
}

QCoro::Task<std::optional<QString>> StringSubPath::znWriteAsByteToDirectoryPath(QString fileName,
                                                                                QString baseFolder,
                                                                                QByteArray bytes) {
    QString error;
    try {
        // This step can throw. A std::exception from it ends in the same logged nullopt as a
        // failed write, which lets saveFile still return the downloaded bytes.
        const QString path = co_await znWriteDirectoryPath(fileName, baseFolder);
        if (atomicWrite(path, bytes, &error)) {
            AppLogger::info(QStringLiteral("数据本地保存成功") + path);
            co_return path;
        }
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    AppLogger::info(QStringLiteral("数据本地保存失败: ") + error);
    co_return std::nullopt;
}

QString DirectoryZN::znPathToTailSplice(const QString& folder) {
    return znPathStringToTailSplice(folder, kFontsFolder);
}

QString DirectoryZN::znPathStringToTailSplice(const QString& folder, const QString& name) {
    // cleanPath folds doubled separators, so a base folder may end in a slash: "/data/" and
    // "fonts" give "/data/fonts".
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

}  // namespace qm::model
