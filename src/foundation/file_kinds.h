#pragma once
// Which picked or dropped files are pictures, SVG drawings or PDF files, by the end of their
// path. Only the ending is compared, case-insensitively; no dot is required before it.

#include <QString>
#include <QStringList>

namespace qm {

// Lower-case extensions without the dot, in this order.
const QStringList& kPhoneImageTypes();  // png jpg jpeg gif bmp heif heic
const QStringList& kPcImageTypes();     // the phone list, then webp tiff tif apng svg
const QStringList& kSvgTypes();         // svg
const QStringList& kPDFTypes();         // pdf

enum class DropItemType { pdf, imagePhone, imagePc, svg };

const QStringList& extensionsOf(DropItemType type);
// True when the lower-cased path ends with one of the kind's extensions.
bool matchesPath(DropItemType type, const QString& path);

// On one picked file.
bool isSvg(const QString& path);
bool isPcImage(const QString& path);

// On the paths of dropped items, order kept.
QStringList whereType(const QStringList& paths, DropItemType type);
QStringList wherePdf(const QStringList& paths);
QStringList whereImagePc(const QStringList& paths);

}  // namespace qm
