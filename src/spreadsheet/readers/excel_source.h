#pragma once
// Where a spreadsheet's bytes come from, and the key its parsed result is kept under.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

namespace qm::sheets {

// The source itself could not be read (a missing file); reaches the caller unwrapped.
class SourceReadError : public std::runtime_error {
public:
    explicit SourceReadError(const QString& path);
    const QString& path() const { return path_; }

private:
    QString path_;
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
// SourceReadError for a missing or unreadable file; ExcelParseException when too large.
QByteArray readBytes(const ExcelSource& source);
// The name the decoder looks at: the bytes' file name, or the path's last part.
QString fileNameOf(const ExcelSource& source);

}  // namespace qm::sheets
