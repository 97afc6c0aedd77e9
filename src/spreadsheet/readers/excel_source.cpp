#include "spreadsheet/readers/excel_source.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "spreadsheet/readers/excel_parse_exception.h"

namespace qm::sheets {

namespace {
[[noreturn]] void missing(const QString& path) {
    throw SourceReadError((QStringLiteral("文件不存在：") + path).toStdString());
}

void checkSize(qint64 size) {
    if (size > kMaxInputBytes)
        throw ExcelParseException(QStringLiteral("文件超过 256 MiB，无法解析"));
}
}  // namespace

QString cacheKeyOf(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) {
        const QByteArray hash = QCryptographicHash::hash(b->bytes, QCryptographicHash::Sha256);
        return QStringLiteral("bytes:%1:%2")
            .arg(b->bytes.size())
            .arg(QString::fromLatin1(hash.toHex()));
    }
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("path:") + path;
    return QStringLiteral("path:%1:%2:%3")
        .arg(path)
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size());
}

QByteArray readBytes(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) {
        checkSize(b->bytes.size());
        return b->bytes;
    }
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) missing(path);
    checkSize(file.size());
    QByteArray bytes = file.read(kMaxInputBytes + 1);
    checkSize(bytes.size());
    return bytes;
}

QString fileNameOf(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) return b->fileName;
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace qm::sheets
