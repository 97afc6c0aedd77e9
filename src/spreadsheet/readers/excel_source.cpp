#include "spreadsheet/readers/excel_source.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/parse_budget.h"

namespace qm::sheets {

SourceReadError::SourceReadError(const QString& path)
    : std::runtime_error((QStringLiteral("文件不存在：") + path).toStdString()), path_(path) {}

void checkInputSize(qint64 size) {
    if (size > kMaxInputBytes)
        throw ExcelParseException(QStringLiteral("file larger than 256 MiB, not read"),
                                  ExcelParseException::Reason::fileTooLarge, kMaxInputBytes);
}

QString cacheKeyOf(const ExcelSource& source) {
    return *cacheKeyOf(source, [] { return false; });
}

std::optional<QString> cacheKeyOf(const ExcelSource& source, const std::function<bool()>& stop) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) {
        // A piece of a MiB takes a millisecond or so: the stop is seen at once.
        constexpr qsizetype kPiece = qsizetype(1) << 20;
        QCryptographicHash sha(QCryptographicHash::Sha256);
        const QByteArrayView all(b->bytes);
        for (qsizetype at = 0; at < all.size(); at += kPiece) {
            if (stop()) return std::nullopt;
            sha.addData(all.sliced(at, std::min(kPiece, all.size() - at)));
        }
        const QByteArray hash = sha.result();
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
        checkInputSize(b->bytes.size());
        return b->bytes;
    }
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) throw SourceReadError(path);
    checkInputSize(file.size());
    QByteArray bytes = file.read(kMaxInputBytes + 1);
    checkInputSize(bytes.size());
    ReadProgress::add(bytes.size());
    return bytes;
}

QString fileNameOf(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) return b->fileName;
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace qm::sheets
