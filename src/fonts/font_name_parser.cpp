/*
 * Finds a display name for a font by walking from the face's offset to its table directory, from
 * there to the name table, and then picking among the records in it. Each step hands its offset to
 * the next, and a step that fails ends the walk without a name. The functions keep no state and
 * work on the caller's byte array alone. Positions are 64-bit, so sums of 16-bit and 32-bit values
 * from the file cannot wrap before they are checked.
 */
#include "fonts/font_name_parser.h"

#include <array>

namespace qm::fonts {

namespace {

// Every read goes through these: the position and width are checked against the buffer.
bool has(const QByteArray& b, std::int64_t pos, std::int64_t len) {
    // The length is compared with what is left after the position, because adding the two could
    // overflow. A zero length at the very end passes.
    return pos >= 0 && len >= 0 && pos <= std::int64_t(b.size()) &&
           len <= std::int64_t(b.size()) - pos;
}

std::optional<std::uint32_t> u16(const QByteArray& b, std::int64_t pos) {
    if (!has(b, pos, 2)) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + pos;
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::optional<std::uint32_t> u32(const QByteArray& b, std::int64_t pos) {
    if (!has(b, pos, 4)) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + pos;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool tagAt(const QByteArray& b, std::int64_t pos, const char tag[4]) {
    return has(b, pos, 4) && std::equal(tag, tag + 4, b.constData() + pos);
}

// Ranks a record by platform, encoding and language. Only the pair 3 and 1 looks at the language:
// 0x0409 there scores 90, while a platform 0 record scores 60 whatever its language.
int score(std::uint32_t platform, std::uint32_t encoding, std::uint32_t language) {
    if (platform == 3 && encoding == 1) {
        switch (language) {
            case 0x0804:
                return 100;
            case 0x0404:
                return 95;
            case 0x0409:
                return 90;
            default:
                return 70;
        }
    }
    switch (platform) {
        case 0:
            return 60;
        case 3:
            return 50;
        case 1:
            return 40;
        default:
            return 10;
    }
}

// Control characters would reach file names and lists unseen.
QString withoutControls(QString s) {
    for (QChar& c : s) {
        if (c.category() == QChar::Other_Control) c = QLatin1Char('_');
    }
    return s;
}

}  // namespace

std::int64_t FontNameParser::sfntOffset(const QByteArray& bytes) {
    if (!tagAt(bytes, 0, "ttcf")) return 0;
    const auto count = u32(bytes, 8);
    const auto first = u32(bytes, 12);
    // The reads may have failed, so both are tested before they are dereferenced. A first offset
    // of 0 would lead back to the collection header itself.
    if (bytes.size() < 16 || !count || !first || *count == 0 || *first == 0) return -1;
    if (!has(bytes, *first, 12)) return -1;
    return *first;
}

std::optional<std::int64_t> FontNameParser::findTable(const QByteArray& bytes,
                                                      std::int64_t sfntOffset, const char tag[4]) {
    if (sfntOffset < 0 || !has(bytes, sfntOffset, 12)) return std::nullopt;
    const auto tables = u16(bytes, sfntOffset + 4);
    if (!tables) return std::nullopt;
    for (std::uint32_t i = 0; i < *tables; ++i) {
        // Records of 16 bytes follow the 12-byte header, so the record with index 2 of a face at
        // offset 0 starts at 44.
        const std::int64_t rec = sfntOffset + 12 + 16 * std::int64_t(i);
        if (!has(bytes, rec, 16)) return std::nullopt;
        // The offset counts from the start of the file, also inside a collection, so the face's
        // offset is not added. It is unchecked here; readBestName tests it.
        if (tagAt(bytes, rec, tag)) return std::int64_t(*u32(bytes, rec + 8));
    }
    return std::nullopt;
}

QString FontNameParser::decodeName(const QByteArray& bytes, std::int64_t start, std::int64_t length,
                                   int platformId) {
    if (!has(bytes, start, length)) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + start;
    if (platformId == 0 || platformId == 3) {
        QString out;
        out.reserve(length / 2);
        for (std::int64_t i = 0; i + 1 < length; i += 2) {
            out.append(QChar(char16_t(p[i] << 8 | p[i + 1])));
        }
        // A surrogate pair stays two units of one character, as QString keeps text.
        return out;
    }
    return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(length));
}

std::optional<QString> FontNameParser::readBestName(const QByteArray& bytes,
                                                    std::int64_t tableOffset) {
    if (tableOffset < 0 || !has(bytes, tableOffset, 6)) return std::nullopt;
    const std::uint32_t count = *u16(bytes, tableOffset + 2);
    const std::uint32_t storage = *u16(bytes, tableOffset + 4);
    // A later id is tried only when the earlier ones gave no text, so a low-scoring record of id 1
    // still beats a score of 100 under id 16.
    for (const std::uint32_t nameId : std::array<std::uint32_t, 4>{1, 16, 4, 6}) {
        int best = -1;
        std::optional<QString> chosen;
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::int64_t rec = tableOffset + 6 + 12 * std::int64_t(j);
            // Later records lie further on, so they would fail this test too.
            if (!has(bytes, rec, 12)) break;
            if (*u16(bytes, rec + 6) != nameId) continue;
            const std::uint32_t length = *u16(bytes, rec + 8);
            if (length == 0) continue;
            const std::int64_t start = tableOffset + storage + *u16(bytes, rec + 10);
            if (!has(bytes, start, length)) continue;
            const std::uint32_t platform = *u16(bytes, rec);
            const int s = score(platform, *u16(bytes, rec + 2), *u16(bytes, rec + 4));
            if (s <= best) continue;
            const QString text = decodeName(bytes, start, length, int(platform)).trimmed();
            // Blank text must not raise the best score, or a lower record with real text would
            // lose to it. On equal scores the earlier record stays.
            if (text.isEmpty()) continue;
            best = s;
            chosen = text;
        }
        if (chosen) return withoutControls(*chosen);
    }
    return std::nullopt;
}

std::optional<QString> FontNameParser::parse(const QByteArray& bytes) {
    if (bytes.size() < 12) return std::nullopt;
    const std::int64_t offset = sfntOffset(bytes);
    if (offset < 0) return std::nullopt;
    const auto table = findTable(bytes, offset, "name");
    if (!table) return std::nullopt;
    return readBestName(bytes, *table);
}

}  // namespace qm::fonts
