#include "element_model/fonts/font_upload_policy.h"

#include <QCryptographicHash>

namespace qm::model {

bool FontUploadPolicy::isFontUrl(const QString& reference) {
    return reference.startsWith(QLatin1String("http://"), Qt::CaseSensitive) ||
           reference.startsWith(QLatin1String("https://"), Qt::CaseSensitive);
}

QString FontUploadPolicy::extensionOf(const QString& name) {
    const qsizetype sep =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot <= sep || dot == name.size() - 1) return {};
    return name.mid(dot).toLower();
}

QString FontUploadPolicy::sha256OfBytes(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString FontUploadPolicy::buildFontFileName(const QByteArray& bytes, const QString& sourceName) {
    const QString ext = extensionOf(sourceName);
    return sha256OfBytes(bytes) + (ext.isEmpty() ? QStringLiteral(".ttf") : ext);
}

bool FontUploadPolicy::isDigestName(const QString& text) {
    if (text.size() != 64) return false;
    for (const QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex) return false;
    }
    return true;
}

QString FontUploadPolicy::fontFamilyOf(const QString& path) {
    const qsizetype sep =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString FontUploadPolicy::safeFontName(const QString& name) {
    static const QString kUnsafe = QStringLiteral("\\/:*?\"<>|");
    QString out = name;
    for (QChar& c : out) {
        if (kUnsafe.contains(c) || c.category() == QChar::Other_Control) c = QLatin1Char('_');
    }
    return out;
}

}  // namespace qm::model
