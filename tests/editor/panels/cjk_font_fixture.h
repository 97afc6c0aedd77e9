#pragma once
// A single-face Simplified Chinese font for the font views: the first face of WenQuanYi Zen
// Hei's collection, taken out by python3-fonttools (our text engine takes single faces only)
// and stored under its digest name, as an uploaded font is.

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "support/outside_tool.h"

namespace qm::panels::test {

inline const QString kZenHeiCollection =
    QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");

struct CjkFont {
    QString fileName;  // "<sha256>.ttf"
    QByteArray bytes;
};

// None when the collection or fonttools is missing.
inline std::optional<CjkFont> extractZenHei(const QTemporaryDir& dir) {
    if (!QFile::exists(kZenHeiCollection)) return std::nullopt;
    const QString out = dir.filePath(QStringLiteral("zenhei.ttf"));
    const int rc = qm::test::executeTool(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\nfrom fontTools.ttLib import TTCollection\n"
                        "TTCollection(sys.argv[1]).fonts[0].save(sys.argv[2])"),
         kZenHeiCollection, out},
        120000);
    QFile f(out);
    if (rc != 0 || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    CjkFont font;
    font.bytes = f.readAll();
    font.fileName = QString::fromLatin1(
                        QCryptographicHash::hash(font.bytes, QCryptographicHash::Sha256).toHex()) +
                    QStringLiteral(".ttf");
    return font;
}

}  // namespace qm::panels::test
