#pragma once
// The display name of a font read straight from its naming table: Simplified Chinese first,
// then Traditional Chinese, then US English. Every offset and length is checked before it is
// read and every loop is bounded by a count; anything unreadable gives no name.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace qm::fonts::FontNameParser {

// Single sfnt faces and the first face of a collection; WOFF and anything else give none.
std::optional<QString> parse(const QByteArray& bytes);

// The steps, for tests and the fuzz target.
// 0 for a plain face; the first face's offset of a collection; -1 when unusable.
std::int64_t sfntOffset(const QByteArray& bytes);
// The naming table's offset; none when the directory has no usable "name" record.
std::optional<std::int64_t> findTable(const QByteArray& bytes, std::int64_t sfntOffset,
                                      const char tag[4]);
std::optional<QString> readBestName(const QByteArray& bytes, std::int64_t tableOffset);
// UTF-16BE for platforms 0 and 3 (an odd last byte dropped), else Latin-1.
QString decodeName(const QByteArray& bytes, std::int64_t start, std::int64_t length,
                   int platformId);

}  // namespace qm::fonts::FontNameParser
