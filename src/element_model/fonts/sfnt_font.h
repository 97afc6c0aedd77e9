#pragma once
// A small reader and rewriter of sfnt font files (TrueType and OpenType), enough to accept
// only real fonts and to give each registered file a family name of its own.

#include <QByteArray>
#include <QString>
#include <optional>

namespace qm::model::SfntFont {

// True for one TrueType or OpenType face whose table directory lies inside the bytes.
// Collections, web fonts and anything else are refused.
bool isSfnt(const QByteArray& bytes);

// The face with its naming table replaced by one that names the family `family`, so two
// files carrying the same inner family name never shadow each other once registered.
// None when the bytes are not a readable sfnt face.
std::optional<QByteArray> withFamilyName(const QByteArray& bytes, const QString& family);

// The family name stored in the naming table (Windows Unicode first), or none.
std::optional<QString> familyName(const QByteArray& bytes);

}  // namespace qm::model::SfntFont
