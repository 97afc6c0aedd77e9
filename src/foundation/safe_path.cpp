/*
 * Decides whether a name may stand as one path segment, and joins it to a base folder. join tests
 * the name, cleans the joined text and has isDirectChild confirm the result; require calls join
 * and throws when it gives none. Paths are compared as text, so symbolic links are not resolved.
 */
#include "foundation/safe_path.h"

#include <QDir>
#include <QFileInfo>

namespace qm::SafePath {

bool isSafeSegment(const QString& name) {
    // The limit of 255 counts UTF-16 units, not bytes.
    if (name.isEmpty() || name.size() > 255) return false;
    if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name) {
        const ushort u = c.unicode();
        // Separators of every platform, drive letters and control characters.
        if (u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c == QLatin1Char(':')) {
            return false;
        }
    }
    // Names that end in a blank or a dot are silently changed by some file systems.
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))) return false;
    return true;
}

bool isDirectChild(const QString& base, const QString& path) {
    if (base.isEmpty() || path.isEmpty()) return false;
    // Both paths are made absolute first, so relative ones start at the current directory and a
    // trailing slash on base makes no difference.
    const QString b = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo pi(p);
    return QDir::cleanPath(pi.absolutePath()) == b && isSafeSegment(pi.fileName());
}

std::optional<QString> join(const QString& base, const QString& name) {
    if (base.isEmpty() || !isSafeSegment(name)) return std::nullopt;
    const QString result = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!isDirectChild(base, result)) return std::nullopt;
    return result;
}

QString require(const QString& base, const QString& name) {
    if (auto p = join(base, name)) return *p;
    throw UnsafePathError("unsafe path segment: " + name.toStdString());
}

}  // namespace qm::SafePath
