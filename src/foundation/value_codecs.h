#pragma once
// The fixed JSON forms of the small values inside every stored record. The readers are
// lenient in one fixed way each and never fail (Base64 and UTF-8 readers excepted).

#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/json.h"

namespace qm {

// 32-bit ARGB colour, alpha in the top byte, sRGB.
struct Color {
    std::uint32_t argb = 0;

    static constexpr Color fromArgb(std::uint32_t v) { return Color{v}; }
    static constexpr Color fromRgba(int r, int g, int b, int a = 255) {
        return Color{(std::uint32_t(a & 0xff) << 24) | (std::uint32_t(r & 0xff) << 16) |
                     (std::uint32_t(g & 0xff) << 8) | std::uint32_t(b & 0xff)};
    }
    constexpr int alpha() const { return int((argb >> 24) & 0xff); }
    constexpr int red() const { return int((argb >> 16) & 0xff); }
    constexpr int green() const { return int((argb >> 8) & 0xff); }
    constexpr int blue() const { return int(argb & 0xff); }
    bool operator==(const Color&) const = default;

    static constexpr Color transparent() { return Color{0}; }
    static constexpr Color black() { return Color{0xFF000000u}; }
    static constexpr Color white() { return Color{0xFFFFFFFFu}; }
};

// -1 left/top, 0 centre, 1 right/bottom.
struct Alignment {
    double x = 0;
    double y = 0;
    bool operator==(const Alignment&) const = default;
    static constexpr Alignment center() { return {0, 0}; }
};

enum class FontStyle { normal = 0, italic = 1 };

// Weights 100..900.
enum class FontWeight {
    w100 = 100,
    w200 = 200,
    w300 = 300,
    w400 = 400,
    w500 = 500,
    w600 = 600,
    w700 = 700,
    w800 = 800,
    w900 = 900
};

enum class TextDecoration { none, underline, overline, lineThrough, underlineAndOther };

// A date-time with microseconds: local or UTC.
struct DateTime {
    std::int64_t microsSinceEpoch = 0;
    bool isUtc = false;
    bool operator==(const DateTime&) const = default;

    static DateTime now();
    static DateTime fromQDateTime(const QDateTime& dt, int extraMicros = 0);
    // A wall time in the local zone. One inside the gap of a clock change (which the clock
    // skips) is the same wall time moved forward by the gap: 02:30 in a gap from 02:00 to
    // 03:00 is 03:30. None for a date or time that is not valid.
    static std::optional<DateTime> fromLocalWallTime(const QDate& date, const QTime& time,
                                                     int extraMicros = 0);
    QDateTime toQDateTime() const;
};

namespace SizeJson {
Json json(const QSizeF& s);
QSizeF from(const Json& v);
}  // namespace SizeJson

namespace OffsetJson {
Json json(const QPointF& p);
Json json(const Alignment& a);
QPointF from(const Json& v);
}  // namespace OffsetJson

namespace AlignmentJson {
Alignment from(const Json& v);
}

namespace ZNColor {
QString znHex(Color c);
QString znHexU(Color c);
}  // namespace ZNColor

namespace ColorJson {
// An absent colour is written as opaque white.
QString to(const std::optional<Color>& c);
Color from(const Json& v);
std::optional<Color> fromCallNull(const Json& v);
}  // namespace ColorJson

namespace FontStyleJson {
FontStyle fromJson(const Json& v);
inline int toJson(FontStyle s) {
    return s == FontStyle::italic ? 1 : 0;
}
}  // namespace FontStyleJson

namespace FontWeightJson {
FontWeight fromJson(const Json& v);
int toIndex(FontWeight w);
}  // namespace FontWeightJson

namespace TextDecorationJson {
int json(TextDecoration d);
}

namespace DateTimeJson {
// ISO 8601 extended form; milliseconds always, microseconds when not zero, "Z" for UTC.
QString to(const DateTime& dt);
// Never fails: anything unparsable is the current local time.
DateTime from(const Json& v);
std::optional<DateTime> parse(const QString& text);
}  // namespace DateTimeJson

namespace Uint8listExt {
// Standard padded Base64, written straight into the text a JSON value holds: embedded
// pictures are the bulk of a template, and an intermediate copy doubles the pages touched.
std::string toBase64Text(const QByteArray& bytes);
Json toBase64JsonCallNull(const std::optional<QByteArray>& bytes);
// FormatError on text that is not valid Base64.
std::optional<QByteArray> fromBase64JsonCallNull(const Json& v);
// FormatError on bad UTF-8, bad JSON or JSON that is not an object.
Json znMapFromUtf8String(const QByteArray& bytes);
}  // namespace Uint8listExt

namespace MapConvertExt {
QByteArray znUint8list(const Json& map);
}

}  // namespace qm
