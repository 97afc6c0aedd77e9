#pragma once
// Font paths of text payloads turned into files of the font folder, downloads saved there,
// and font bytes registered so that text can be drawn in them.
//
// A font path is an uploaded font's file name or a cloud font's address; its last path
// segment (base name) is the file in the font folder and the base name without extension is
// the family that text styles name. The base folder is the user's application-support
// folder, handed in by start-up; the font folder is its sub-folder "fonts".

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/kel_text_item.h"

namespace qm::model {

// The paths of the fonts a payload is drawn in, by its font reference.
QStringList fontLoadPaths(const KELTextItem& item);

// A copy drawn in the given font (none clears reference and paths).
KELTextItem withFont(const KELTextItem& item, const std::optional<KelFontRef>& ref);

namespace KELTextItemArg {
std::optional<QString> curFontPath(const KELTextItem& item);
}  // namespace KELTextItemArg

namespace FontPathsExt {
// The first path; an empty list is a caller's error (std::out_of_range).
QString curFontPath(const QStringList& paths);
}  // namespace FontPathsExt

namespace FontPathExtension {

using Download = std::function<QCoro::Task<std::optional<QByteArray>>()>;

QString baseName(const QString& fontPath);
// The base name without its extension: the family documents use.
QString familyName(const QString& fontPath);
// "fonts/" and the base name.
QString fontFileSubPath(const QString& fontPath);
// The file of the font path in the font folder; none when its base name is not one safe
// path segment.
QCoro::Task<std::optional<QString>> fontFile(const QString& fontPath, const QString& baseFolder);
// That file when it exists.
QCoro::Task<std::optional<QString>> checkFontFile(const QString& fontPath,
                                                  const QString& baseFolder);
// Registers the bytes as the one font of the path's family. Only TrueType and OpenType faces
// are accepted.
QCoro::Task<bool> loadFont(const QString& fontPath, const QByteArray& bytes);
QCoro::Task<bool> readBytesAndLoadFont(const QString& fontPath, const QString& baseFolder);
// Downloads and stores the bytes; a failed write is logged, not reported. A failing
// download passes its error on.
QCoro::Task<std::optional<QByteArray>> saveFile(const QString& fontPath, Download download,
                                                const QString& baseFolder);
QCoro::Task<bool> saveFileAndReadBytesAndLoadFont(const QString& fontPath, Download download,
                                                  const QString& baseFolder);
// True when the font is still missing: not stored, or stored and refused. A stored file that
// cannot be read passes its error on.
QCoro::Task<bool> checkReadLoad(const QString& fontPath, const QString& baseFolder);
bool isSameFontName(const QString& fontPath, const QString& other);

}  // namespace FontPathExtension

namespace DrawAttributesList {
// The font load paths of every element with a text payload, in order, duplicates kept.
QStringList fontPaths(const QList<DrawAttributeItem>& elements);
// Registers every stored font of the label, one at a time; gives each path that is missing
// or refused once, in order of first appearance.
QCoro::Task<QStringList> checkAndLoadFonts(QList<DrawAttributeItem> elements, QString baseFolder);
// Empty text elements get the given text as content, so a saved label shows it.
void processTextBeforeSave(QList<DrawAttributeItem>& elements, const QString& text);
}  // namespace DrawAttributesList

namespace StringSubPath {
// Every segment of the relative path must be a safe segment.
QCoro::Task<std::optional<QByteArray>> znReadAsBytesDirectoryPath(QString relativePath,
                                                                  QString baseFolder);
QCoro::Task<std::optional<QString>> znWriteAsByteToDirectoryPath(QString fileName,
                                                                 QString baseFolder,
                                                                 QByteArray bytes);
// The file's path in the font folder, the folder made when missing. Throws UnsafePathError
// on an unsafe name and std::runtime_error when the folder cannot be made.
QCoro::Task<QString> znWriteDirectoryPath(QString fileName, QString baseFolder);
}  // namespace StringSubPath

namespace DirectoryZN {
QString znPathToTailSplice(const QString& folder);
QString znPathStringToTailSplice(const QString& folder, const QString& name);
}  // namespace DirectoryZN

}  // namespace qm::model
