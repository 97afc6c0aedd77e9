/*
 * Turns a request into raw bytes and back, field by field in one fixed order. Integers and UTF-16
 * text go in the machine's own byte order, and no field carries a tag, so writer and reader must
 * change together.
 */
#include "spreadsheet/readers/process/sheet_import_protocol.h"

#include <cstring>

namespace qm::sheets::import_protocol {

namespace {
constexpr std::uint32_t kMagic = 0x51'4d'53'51;  // "QMSQ"
constexpr std::uint8_t kPath = 1, kBytes = 2;
constexpr std::uint64_t kMaxNameChars = 1 << 16;

template <class T>
void put(QByteArray& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// The count is in UTF-16 units, not bytes: a three-letter name takes 8 + 6 = 14 bytes.
void putText(QByteArray& out, const QString& s) {
    put(out, std::uint64_t(s.size()));
    out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}
}  // namespace

QByteArray requestHead(const ExcelSource& source) {
    QByteArray out;
    put(out, kMagic);
    if (const auto* path = std::get_if<ExcelPathSource>(&source)) {
        put(out, kPath);
        putText(out, path->filePath);
        return out;
    }
    const auto& bytes = std::get<ExcelBytesSource>(source);
    put(out, kBytes);
    putText(out, bytes.fileName);
    put(out, std::uint64_t(bytes.bytes.size()));
    return out;
}

std::optional<ExcelSource> readRequest(int fd, ReadExactly read) {
    std::uint32_t magic = 0;
    std::uint8_t kind = 0;
    std::uint64_t chars = 0;
    // The checks stop at the first failure, so the length is bounded before it sizes the string
    // below.
    if (!read(fd, &magic, sizeof magic) || magic != kMagic || !read(fd, &kind, 1) ||
        !read(fd, &chars, sizeof chars) || chars > kMaxNameChars)
        return std::nullopt;
    QString name(qsizetype(chars), Qt::Uninitialized);
    if (!read(fd, name.data(), chars * 2)) return std::nullopt;
    if (kind == kPath) return ExcelPathSource{name};
    std::uint64_t size = 0;
    // An unknown kind is refused before a size is read, and the size is bounded before it is
    // allocated.
    if (kind != kBytes || !read(fd, &size, sizeof size) || size > std::uint64_t(kMaxInputBytes))
        return std::nullopt;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!read(fd, bytes.data(), size)) return std::nullopt;
    return ExcelBytesSource{std::move(bytes), name};
}

}  // namespace qm::sheets::import_protocol
