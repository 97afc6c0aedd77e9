#pragma once
// Name rules of stored and downloaded fonts.

#include <QByteArray>
#include <QString>

namespace qm::model::FontUploadPolicy {

// A font reference that is a download address: begins with "http://" or "https://",
// exactly and case-sensitively.
bool isFontUrl(const QString& reference);

// The extension of a name, dot included, in lower case; empty when the last dot lies in a
// folder segment, is missing or ends the name.
QString extensionOf(const QString& name);

// Lower-case hexadecimal SHA-256 of the bytes (64 characters).
QString sha256OfBytes(const QByteArray& bytes);

// The digest of the bytes followed by the source name's extension (".ttf" when it has none).
QString buildFontFileName(const QByteArray& bytes, const QString& sourceName);

// Exactly 64 hexadecimal digits, either case.
bool isDigestName(const QString& text);

// The family the text engine knows a stored font by: the last path segment without its
// extension (a name whose only dot is its first character keeps it).
QString fontFamilyOf(const QString& path);

// The nine characters that cannot stand in a file name on every system become "_", and so
// does every control character.
QString safeFontName(const QString& name);

}  // namespace qm::model::FontUploadPolicy
