/*
 * Sorts paths into file kinds by comparing their ending with fixed lists of extensions. One switch
 * picks the list for a kind, one matching function tests a path against it, and the single-path
 * tests and list filters all go through that function. The lists are built on first use and shared
 * from then on.
 */
#include "foundation/file_kinds.h"

namespace qm {

const QStringList& kPhoneImageTypes() {
    static const QStringList t{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                               QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("heif"),
                               QStringLiteral("heic")};
    return t;
}

const QStringList& kPcImageTypes() {
    // The list starts from the phone one, so an extension added there counts here too. Since svg
    // is in it, an SVG path matches both imagePc and svg.
    static const QStringList t =
        kPhoneImageTypes() + QStringList{QStringLiteral("webp"), QStringLiteral("tiff"),
                                         QStringLiteral("tif"), QStringLiteral("apng"),
                                         QStringLiteral("svg")};
    return t;
}

const QStringList& kSvgTypes() {
    static const QStringList t{QStringLiteral("svg")};
    return t;
}

const QStringList& kPDFTypes() {
    static const QStringList t{QStringLiteral("pdf")};
    return t;
}

const QStringList& extensionsOf(DropItemType type) {
    switch (type) {
        case DropItemType::pdf:
            return kPDFTypes();
        case DropItemType::imagePhone:
            return kPhoneImageTypes();
        case DropItemType::imagePc:
            return kPcImageTypes();
        case DropItemType::svg:
            return kSvgTypes();
    }
    // Static because a reference is returned; a local list would be gone before the caller read
    // it.
    static const QStringList none;
    return none;
}

bool matchesPath(DropItemType type, const QString& path) {
    // Only the path is lowered, so "Scan.PDF" matches "pdf", while an upper-case entry in a list
    // would match nothing.
    const QString lower = path.toLower();
    for (const QString& ext : extensionsOf(type))
        if (lower.endsWith(ext)) return true;
    return false;
}

bool isSvg(const QString& path) {
    return matchesPath(DropItemType::svg, path);
}
bool isPcImage(const QString& path) {
    return matchesPath(DropItemType::imagePc, path);
}

QStringList whereType(const QStringList& paths, DropItemType type) {
    QStringList out;
    for (const QString& p : paths)
        if (matchesPath(type, p)) out << p;
    return out;
}

QStringList wherePdf(const QStringList& paths) {
    return whereType(paths, DropItemType::pdf);
}
QStringList whereImagePc(const QStringList& paths) {
    return whereType(paths, DropItemType::imagePc);
}

}  // namespace qm
