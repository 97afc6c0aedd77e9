#pragma once
// Where a spreadsheet's bytes come from, and the key its parsed result is kept under.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

namespace qm::sheets {

// The source itself could not be read (a missing, empty or unreadable file, or a path that names
// no file); reaches the caller unwrapped.
class SourceReadError : public std::runtime_error {
public:
    // What the path names instead of a file that can be read. `empty`: it holds no byte;
    // `loop`: its symbolic links lead back to themselves; `unreadable`: it is there, but the
    // system refused it or failed to read it.
    enum class Kind { missing, folder, pipe, device, other, empty, loop, unreadable };
    static constexpr Kind kLastKind = Kind::unreadable;
    explicit SourceReadError(const QString& path, Kind kind = Kind::missing);
    const QString& path() const { return path_; }
    Kind kind() const { return kind_; }

private:
    QString path_;
    Kind kind_;
};

struct ExcelBytesSource {
    QByteArray bytes;
    QString fileName;
};

struct ExcelPathSource {
    QString filePath;
};

using ExcelSource = std::variant<ExcelBytesSource, ExcelPathSource>;

// Inputs above this are refused before they are read whole.
constexpr qsizetype kMaxInputBytes = qsizetype(256) << 20;
// ExcelParseException (fileTooLarge) for an input above it.
void checkInputSize(qint64 size);

// "bytes:" length ":" SHA-256, or "path:" path ":" modified ms ":" length.
QString cacheKeyOf(const ExcelSource& source);
// The same, hashed a piece at a time: none as soon as `stop` answers true.
std::optional<QString> cacheKeyOf(const ExcelSource& source, const std::function<bool()>& stop);
// SourceReadError when a path names no regular file (saying what it names instead, or that it
// is a loop of links or out of reach); ExcelParseException when the file is too large. Nothing
// is opened: a pipe is never waited on.
void checkSource(const ExcelSource& source);
// The size of the source, as it is now: its bytes, or its file (0 when there is none), at
// most one past kMaxInputBytes.
qint64 sourceSize(const ExcelSource& source);
// Why a path checkSource accepted does not open: it went, or it is there and refused.
SourceReadError unopened(const QString& path);
// SourceReadError for a missing or unreadable file; ExcelParseException when too large. A
// file is read a piece at a time, each counted as read (ReadProgress) as it arrives. An empty
// file comes back empty: the parse says so (parseSource, parseBytes).
QByteArray readBytes(const ExcelSource& source);
// A file whose bytes are counted as read (ReadProgress) as they arrive, on every pass.
class ProgressFile : public QFile {
public:
    using QFile::QFile;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
};

// The name the decoder looks at: the bytes' file name, or the path's last part.
QString fileNameOf(const ExcelSource& source);

}  // namespace qm::sheets
