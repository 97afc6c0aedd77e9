/*
 * Turns small values into their JSON or text forms and back. The readers of sizes, points,
 * colours, fonts and times fall back to a default on bad input, while the Base64 and whole-object
 * readers throw FormatError. DateTime counts microseconds but QDateTime holds only milliseconds,
 * so the last three digits travel beside it as extraMicros and are added back to the count. Base64
 * reading tries a strict table decoder first and leaves what that declines to Qt's decoder.
 */
#include "foundation/value_codecs.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <array>
#include <cstdint>
#include <string_view>

namespace qm {

namespace {

// Number from a JSON value: nullopt means an unparsable text (the reader falls back).
std::optional<double> numberFrom(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return json::parseDecimal(v.get_ref<const std::string&>());
    // A value that is neither number nor text, null included, counts as 0 and not as a failure.
    return 0.0;
}

}  // namespace

DateTime DateTime::now() {
    return fromQDateTime(QDateTime::currentDateTime());
}

DateTime DateTime::fromQDateTime(const QDateTime& dt, int extraMicros) {
    // Only the Qt::UTC spec sets the flag; any other date-time keeps its instant but is marked
    // local unless the caller changes isUtc.
    return DateTime{dt.toMSecsSinceEpoch() * 1000 + extraMicros, dt.timeSpec() == Qt::UTC};
}

std::optional<DateTime> DateTime::fromLocalWallTime(const QDate& date, const QTime& time,
                                                    int extraMicros) {
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime local(date, time);
    if (local.isValid()) return fromQDateTime(local, extraMicros);
    // In a gap: the offset in force before it applies. A day earlier is before the change
    // and after any earlier one.
    const qint64 wallMs = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    // With a change from +1 to +2 hours, 02:30 less the earlier 3600 seconds is 01:30 UTC, which
    // the new offset shows as 03:30.
    const int offsetBefore =
        QDateTime::fromMSecsSinceEpoch(wallMs - 24 * 3600 * 1000).offsetFromUtc();
    const QDateTime moved = QDateTime::fromMSecsSinceEpoch(wallMs - qint64(offsetBefore) * 1000);
    if (!moved.isValid()) return std::nullopt;
    return fromQDateTime(moved, extraMicros);
}

QDateTime DateTime::toQDateTime() const {
    // Division truncates towards zero, so times before the epoch need one more step down: -1500
    // microseconds gives -1, then -2 ms. DateTimeJson::to relies on this, adding the remaining 500
    // microseconds as a positive fraction.
    std::int64_t ms = microsSinceEpoch / 1000;
    if (microsSinceEpoch < 0 && microsSinceEpoch % 1000 != 0) --ms;
    return isUtc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                 : QDateTime::fromMSecsSinceEpoch(ms);
}

Json SizeJson::json(const QSizeF& s) {
    return Json{{"width", json::real(s.width())}, {"height", json::real(s.height())}};
}

QSizeF SizeJson::from(const Json& v) {
    if (!v.is_object()) return {0, 0};
    auto w = numberFrom(json::at(v, "width"));
    auto h = numberFrom(json::at(v, "height"));
    // One unparsable side voids the whole size, so a good width is not kept beside a bad height.
    if (!w || !h) return {0, 0};
    return {*w, *h};
}

Json OffsetJson::json(const QPointF& p) {
    return Json{{"x", json::real(p.x())}, {"y", json::real(p.y())}};
}

Json OffsetJson::json(const Alignment& a) {
    return Json{{"x", json::real(a.x)}, {"y", json::real(a.y)}};
}

QPointF OffsetJson::from(const Json& v) {
    if (!v.is_object()) return {0, 0};
    auto x = numberFrom(json::at(v, "x"));
    auto y = numberFrom(json::at(v, "y"));
    if (!x || !y) return {0, 0};
    return {*x, *y};
}

Alignment AlignmentJson::from(const Json& v) {
    if (!v.is_object()) return Alignment::center();
    Alignment a;
    // Each pair ties a key to the member it fills. A null leaves that axis at 0, but a value that
    // is not a float, an integer included, gives up the whole alignment, even an x already read.
    for (auto [key, field] : {std::pair{"x", &a.x}, std::pair{"y", &a.y}}) {
        const Json& f = json::at(v, key);
        if (f.is_null()) {
            *field = 0;
        } else if (f.is_number_float()) {
            *field = f.get<double>();
        } else {
            return Alignment::center();
        }
    }
    return a;
}

QString ZNColor::znHex(Color c) {
    // Eight digits with leading zeros keep the alpha byte in place: 0x00ABCDEF gives "00abcdef".
    return QStringLiteral("%1").arg(c.argb, 8, 16, QLatin1Char('0'));
}

QString ZNColor::znHexU(Color c) {
    return znHex(c).toUpper();
}

QString ColorJson::to(const std::optional<Color>& c) {
    // Absence is written as opaque white, whereas from reads an unusable value as transparent.
    return ZNColor::znHexU(c.value_or(Color::white()));
}

std::optional<Color> ColorJson::fromCallNull(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    QString t = json::toQString(v.get_ref<const std::string&>()).trimmed();
    if (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
    // Six digits carry no alpha and are made opaque: "#12ab34" becomes "FF12ab34" and then
    // 0xFF12AB34. Eight digits are taken with alpha first.
    if (t.size() == 6) {
        t.prepend(QStringLiteral("FF"));
    } else if (t.size() != 8) {
        return std::nullopt;
    }
    // Checked before toUInt, which could accept a sign or a "0x" prefix as part of an
    // eight-character text.
    for (QChar ch : t) {
        if (!ch.isDigit() &&
            !(ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    }
    bool ok = false;
    const uint value = t.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return Color{value};
}

Color ColorJson::from(const Json& v) {
    return fromCallNull(v).value_or(Color::transparent());
}

FontStyle FontStyleJson::fromJson(const Json& v) {
    // Only the integer 1 means italic; a float 1.0 or the text "1" gives normal.
    if (v.is_number_integer() && v.get<std::int64_t>() == 1) return FontStyle::italic;
    return FontStyle::normal;
}

FontWeight FontWeightJson::fromJson(const Json& v) {
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        // The stored form is an index: 0 is weight 100 and 6 is 700. The range check keeps the
        // cast within the declared weights.
        if (i >= 0 && i <= 8) return static_cast<FontWeight>((i + 1) * 100);
    }
    return FontWeight::w400;
}

int FontWeightJson::toIndex(FontWeight w) {
    // Undoes fromJson: 700 / 100 - 1 is 6. The clamp keeps a weight outside 100..900 within the
    // indexes that fromJson accepts.
    const int idx = static_cast<int>(w) / 100 - 1;
    return std::clamp(idx, 0, 8);
}

int TextDecorationJson::json(TextDecoration d) {
    // Only underline itself gives 1; the other decorations, underlineAndOther included, give 0.
    return d == TextDecoration::underline ? 1 : 0;
}

QString DateTimeJson::to(const DateTime& dt) {
    const QDateTime q = dt.toQDateTime();
    QString s = q.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The remainder has the sign of the count, so it is moved into 0..999 to match the
    // rounded-down milliseconds. Padding to three digits matters: 7 microseconds after ".123" must
    // read ".123007".
    std::int64_t micros = dt.microsSinceEpoch % 1000;
    if (micros < 0) micros += 1000;
    if (micros != 0) s += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    if (dt.isUtc) s += QLatin1Char('Z');
    return s;
}

std::optional<DateTime> DateTimeJson::parse(const QString& text) {
    // The groups are year, month, day, hour, minute, second, fraction and zone. Separators are
    // optional, so "T0709" reads as 07:09, and the time may stop after the hour or the minute. The
    // expression is static so that it is built once.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The fraction is padded or cut to six digits, never rounded: "5" becomes 500000 and "1234567"
    // becomes 123456. QTime then takes 123 ms and the other 456 microseconds go on as extraMicros.
    const QString frac = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int micros = frac.toInt();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, micros / 1000);
    // The pattern checks only digit counts; month 13 or hour 24 is refused here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    // Without a zone the text is a local wall time, and the result stays marked local.
    if (zone.isEmpty()) return DateTime::fromLocalWallTime(date, time, micros % 1000);
    int offsetSecs = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        // "-05:30" becomes "0530", so hours and minutes are read alike with or without a colon;
        // "+02" has no minutes and gets 0.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hh = digits.left(2).toInt();
        const int mm = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        offsetSecs = sign * (hh * 3600 + mm * 60);
    }
    // The offset is taken away to reach UTC: 10:00 at -05:30 is -19800 seconds, which gives 15:30.
    const QDateTime q = QDateTime(date, time, QTimeZone::utc()).addSecs(-offsetSecs);
    if (!q.isValid()) return std::nullopt;
    DateTime dt = DateTime::fromQDateTime(q, micros % 1000);
    // Set by hand because a date-time built on a zone object need not report the Qt::UTC spec that
    // fromQDateTime looks for.
    dt.isUtc = true;
    return dt;
}

DateTime DateTimeJson::from(const Json& v) {
    if (v.is_string()) {
        if (auto d = parse(json::toQString(v.get_ref<const std::string&>()))) return *d;
    }
    // The fallback is the moment of reading, so reading the same bad value twice can give
    // different times.
    return DateTime::now();
}

std::string Uint8listExt::toBase64Text(const QByteArray& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    // Filling with '=' up front puts the padding in place, and the tail below overwrites only what
    // carries data. Four bytes make (4 + 2) / 3 * 4 = 8 characters.
    std::string out((n + 2) / 3 * 4, '=');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        // Three bytes form 24 bits, cut from the top into four 6-bit indexes of the alphabet.
        const std::uint32_t v =
            std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    if (const std::size_t rest = n - i; rest > 0) {
        // Absent bytes count as zero bits. The single byte 0x4D gives indexes 19 and 16, so the
        // text is "TQ==".
        const std::uint32_t v =
            std::uint32_t(in[i]) << 16 | (rest == 2 ? std::uint32_t(in[i + 1]) << 8 : 0);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        if (rest == 2) o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

Json Uint8listExt::toBase64JsonCallNull(const std::optional<QByteArray>& bytes) {
    // Null stands for an absent array only; an empty one is still written as a text.
    if (!bytes) return nullptr;
    return Json(toBase64Text(*bytes));
}

namespace {

// Standard padded Base64 with nothing else in it, decoded a group at a time; none for any
// other text, which the general decoder then judges. Embedded pictures make this the
// slowest step of reading a template.
std::optional<QByteArray> decodeCanonicalBase64(std::string_view text) {
    // Maps a byte to its 6-bit value, or to -1 when it is outside the alphabet. '=' is also -1, so
    // padding anywhere but the end is refused.
    static const std::array<std::int8_t, 256> kValues = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = std::int8_t(i);
        return t;
    }();
    const std::size_t n = text.size();
    // The empty case must leave first, as the padding test reads the last two characters.
    if (n == 0 || n % 4 != 0) return std::nullopt;
    const std::size_t pad = text[n - 1] != '=' ? 0 : text[n - 2] != '=' ? 1 : 2;
    // Sized exactly, since the bytes are written without further checks: 8 characters with one '='
    // make 8 / 4 * 3 - 1 = 5 bytes.
    QByteArray out(qsizetype(n / 4 * 3 - pad), Qt::Uninitialized);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t full = pad ? n - 4 : n;
    for (std::size_t i = 0; i < full; i += 4) {
        const int a = kValues[in[i]], b = kValues[in[i + 1]], c = kValues[in[i + 2]],
                  d = kValues[in[i + 3]];
        // A single -1 makes the combined value negative, so one test covers four characters.
        if ((a | b | c | d) < 0) return std::nullopt;
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) |
                                (std::uint32_t(c) << 6) | std::uint32_t(d);
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
    }
    if (pad) {
        const std::size_t i = n - 4;
        const int a = kValues[in[i]], b = kValues[in[i + 1]];
        // With two padding signs the third character is '=' and must not be looked up, or its -1
        // would refuse a good text.
        const int c = pad == 1 ? kValues[in[i + 2]] : 0;
        if ((a | b | c) < 0) return std::nullopt;
        const std::uint32_t v =
            (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
        *o++ = char(v >> 16);
        if (pad == 1) *o++ = char(v >> 8);
    }
    return out;
}

}  // namespace

std::optional<QByteArray> Uint8listExt::fromBase64JsonCallNull(const Json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw FormatError("Base64 value is not a text");
    const std::string& s = v.get_ref<const std::string&>();
    // None here is not yet an error: a text whose length is not a multiple of four, for one, still
    // goes to Qt's decoder.
    if (auto fast = decodeCanonicalBase64(s)) return fast;
    // Decoded from the text in place: the result is a new buffer either way.
    auto r = QByteArray::fromBase64Encoding(QByteArray::fromRawData(s.data(), qsizetype(s.size())),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!r) throw FormatError("invalid Base64 text");
    return *r;
}

Json Uint8listExt::znMapFromUtf8String(const QByteArray& bytes) {
    // The JSON reader itself refuses ill-formed UTF-8 inside texts, and any non-ASCII byte
    // outside them; decoding to UTF-16 first would only hold a large file twice more.
    Json j = json::parse(bytes);
    // Valid JSON such as an array or a number is refused too, so callers can rely on getting an
    // object.
    if (!j.is_object()) throw FormatError("JSON is not an object");
    return j;
}

QByteArray MapConvertExt::znUint8list(const Json& map) {
    return json::dump(map);
}

}  // namespace qm
