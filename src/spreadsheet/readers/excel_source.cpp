/*
 * Checks a spreadsheet source, reads it whole and derives its cache key and display name, whether
 * it is bytes in memory or a path. For a path, readBytes runs checkSource first, so folders, pipes
 * and devices are refused by stat before any open, then opens the file and reads it in pieces.
 * Failures to reach or read a file become a SourceReadError whose kind selects the message, while
 * oversize input goes through checkInputSize and raises ExcelParseException. Nothing is kept
 * between calls, so a file can change from one step to the next and its size is tested again after
 * opening and after reading.
 */
#include "spreadsheet/readers/excel_source.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <string>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/parse_budget.h"

namespace qm::sheets {

namespace {

// The missing kind yields an empty note, because messageOf words that case itself before it asks
// for one.
const char* kindNote(SourceReadError::Kind kind) {
    switch (kind) {
        case SourceReadError::Kind::missing:
            break;
        case SourceReadError::Kind::folder:
            return "a folder";
        case SourceReadError::Kind::pipe:
            return "a named pipe";
        case SourceReadError::Kind::device:
            return "a device";
        case SourceReadError::Kind::other:
            return "not a regular file";
        case SourceReadError::Kind::empty:
            return "the file is empty";
        case SourceReadError::Kind::loop:
            return "a loop of symbolic links";
        case SourceReadError::Kind::unreadable:
            return "the system refused or failed to read it";
    }
    return "";
}

std::string messageOf(const QString& path, SourceReadError::Kind kind) {
    // The system's own words for a file that is not there.
    if (kind == SourceReadError::Kind::missing)
        return (QStringLiteral("文件不存在：") + path).toStdString();
    return "cannot read " + path.toStdString() + ": " + kindNote(kind);
}

// Why a path that stat or open refused with `error` cannot be read.
SourceReadError::Kind kindOfError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return SourceReadError::Kind::missing;
        case ELOOP:
            return SourceReadError::Kind::loop;
        // Other errors land here, for example EACCES from a folder that may not be searched.
        default:
            return SourceReadError::Kind::unreadable;
    }
}

}  // namespace

// The base class is built before the members, so the message comes from the parameters and not
// from path_ and kind_.
SourceReadError::SourceReadError(const QString& path, Kind kind)
    : std::runtime_error(messageOf(path, kind)), path_(path), kind_(kind) {}

// The limit itself passes: 268435456 bytes are accepted and 268435457 throw.
void checkInputSize(qint64 size) {
    if (size > kMaxInputBytes)
        throw ExcelParseException(QStringLiteral("file larger than 256 MiB, not read"),
                                  ExcelParseException::Reason::fileTooLarge, kMaxInputBytes);
}

QString cacheKeyOf(const ExcelSource& source) {
    // This stop never answers true, so the optional always holds a key and can be dereferenced.
    return *cacheKeyOf(source, [] { return false; });
}

std::optional<QString> cacheKeyOf(const ExcelSource& source, const std::function<bool()>& stop) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) {
        // A piece of a MiB takes a millisecond or so: the stop is seen at once.
        constexpr qsizetype kPiece = qsizetype(1) << 20;
        QCryptographicHash sha(QCryptographicHash::Sha256);
        const QByteArrayView all(b->bytes);
        // Feeding the hash in pieces gives the same digest as hashing everything at once. Empty
        // bytes skip the loop, so stop is not asked and the key starts with "bytes:0:".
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
    // A path with no file still gets a key, without time or length, and no error is raised here.
    if (!info.exists()) return QStringLiteral("path:") + path;
    return QStringLiteral("path:%1:%2:%3")
        .arg(path)
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size());
}

void checkSource(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) {
        checkInputSize(b->bytes.size());
        return;
    }
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    struct stat st;
    if (path.isEmpty()) throw SourceReadError(path);
    // stat follows symbolic links, so a link to a regular file is judged by its target and a
    // circular one fails with ELOOP.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw SourceReadError(path, kindOfError(errno));
    using Kind = SourceReadError::Kind;
    if (S_ISDIR(st.st_mode)) throw SourceReadError(path, Kind::folder);
    if (S_ISFIFO(st.st_mode)) throw SourceReadError(path, Kind::pipe);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) throw SourceReadError(path, Kind::device);
    if (!S_ISREG(st.st_mode)) throw SourceReadError(path, Kind::other);
    checkInputSize(st.st_size);
}

SourceReadError unopened(const QString& path) {
    // Checked as a file a moment ago: gone since, or there and refused.
    return SourceReadError(path, QFileInfo::exists(path) ? SourceReadError::Kind::unreadable
                                                         : SourceReadError::Kind::missing);
}

qint64 sourceSize(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) return b->bytes.size();
    const QFileInfo info(std::get<ExcelPathSource>(source).filePath);
    // A 300 MiB file is reported as 268435457, which is still enough to show that it is over the
    // limit.
    return info.isFile() ? std::clamp<qint64>(info.size(), 0, kMaxInputBytes + 1) : 0;
}

qint64 ProgressFile::readData(char* data, qint64 maxSize) {
    // With buffering on, this counts what is fetched from the file, which can run ahead of what
    // the caller has taken.
    const qint64 got = QFile::readData(data, maxSize);
    ReadProgress::read(got);
    return got;
}

QByteArray readBytes(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) {
        checkInputSize(b->bytes.size());
        return b->bytes;
    }
    checkSource(source);
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw unopened(path);
    checkInputSize(file.size());
    // A piece at a time, each counted as it arrives: a file on a slow share advances all the
    // while it is read. Sized from the file, and grown should it grow while read.
    constexpr qint64 kPiece = qint64(1) << 20;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<qint64>(file.size(), kMaxInputBytes) + 1));
    for (;;) {
        const qint64 at = bytes.size();
        // The one byte past the limit lets an oversize file be noticed. With exactly 256 MiB held,
        // want is 1: a read of 0 ends the loop normally, while a read of 1 makes the next want 0
        // and the final size check throws.
        const qint64 want = std::min(kPiece, kMaxInputBytes + 1 - at);
        if (want <= 0) break;
        bytes.resize(qsizetype(at + want));
        const qint64 got = file.read(bytes.data() + at, want);
        if (got < 0) throw SourceReadError(path, SourceReadError::Kind::unreadable);
        // Trimming to what arrived keeps bytes.size() equal to the next offset, so short reads are
        // harmless. A 3000-byte file grows to 1048576, is cut to 3000, and the next read returns 0
        // and ends the loop.
        bytes.resize(qsizetype(at + got));
        ReadProgress::read(got);
        if (got == 0) break;
    }
    checkInputSize(bytes.size());
    return bytes;
}

QString fileNameOf(const ExcelSource& source) {
    if (const auto* b = std::get_if<ExcelBytesSource>(&source)) return b->fileName;
    const QString& path = std::get<ExcelPathSource>(source).filePath;
    // Either separator counts, whichever comes last: "a/b\c.xls" gives 1 and 3, so the name is
    // "c.xls". With neither, both are -1 and the whole path is returned.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace qm::sheets
