/*
 * Turns date, serial-number and dash payloads into the text or number lists they stand for, and
 * converts timestamps to and from text. A date goes through two steps, one that settles the moment
 * and one that joins the patterns, before a scanner writes it out letter run by letter run. A
 * serial number is parsed, counted forward with overflow checks and padded back to the width of
 * its start text; when a step fails, the start text is shown unchanged. Nothing is kept between
 * calls, and the only outside input is the current clock.
 */
#include "element_model/items/display_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cmath>

#include "element_model/items/text_limits.h"
#include "foundation/async/clock.h"
#include "foundation/json.h"
#include "foundation/number_text.h"

namespace qm::model {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Decimal integer with an optional sign, nothing else (no surrounding white space); none
// past 64 bits.
std::optional<std::int64_t> parseInt64(const QString& text) {
    const std::string s = text.toStdString();
    // Trimming must change nothing, so " 12" and "12 " give none before the parser sees them.
    if (NumberText::trimmed(s).size() != s.size()) return std::nullopt;
    return NumberText::parseInteger(s);
}

// A shown serial number or date is one text, as long as one text may be: its prefix, number
// and suffix may each be that long.
QString serialText(const KELSerialNumberItem& item, std::int64_t value) {
    // The start text sets the minimum width, sign included: from "007" the value 8 shows as "008".
    // From "999" the value 1000 shows in full, since padding never cuts digits.
    return withinTextLimit(item.prefixStr +
                           ConvertIntZN::toPadLeftZero(value, int(item.startNumber.size())) +
                           item.suffixStr);
}

QString rawSerialText(const KELSerialNumberItem& item) {
    return withinTextLimit(item.prefixStr + item.startNumber + item.suffixStr);
}

// start + steps × interval, none on overflow.
std::optional<std::int64_t> serialValue(std::int64_t start, std::int64_t steps,
                                        std::int64_t interval) {
    // Both builtins return true on overflow, so the product is known to be good before it goes
    // into the sum.
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(steps, interval, &product)) return std::nullopt;
    if (__builtin_add_overflow(start, product, &sum)) return std::nullopt;
    return sum;
}

QString padded(qint64 v, int width) {
    return ConvertIntZN::toPadLeftZero(v, width);
}

// Limited to ASCII so that letters of other scripts in a pattern are copied as text and not taken
// for fields.
bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Writes one run of the same letter. For number fields the count is a minimum width: month 3 is
// "3" for M and "03" for MM.
QString formatField(QChar letter, int count, const QDateTime& q, int micros) {
    const QDate d = q.date();
    const QTime t = q.time();
    // The C locale keeps month and day names in English whatever the system language is.
    const QLocale c = QLocale::c();
    switch (letter.unicode()) {
        case 'y':
            // The added 100 keeps the result in 0 to 99 for negative years too: 2024 gives 24, and
            // -5 gives 95.
            if (count == 2) return padded(((d.year() % 100) + 100) % 100, 2);
            return padded(d.year(), count);
        case 'M':
            if (count == 3) return c.monthName(d.month(), QLocale::ShortFormat);
            if (count >= 4) return c.monthName(d.month(), QLocale::LongFormat);
            return padded(d.month(), count);
        case 'd':
            return padded(d.day(), count);
        case 'E':
            return c.dayName(d.dayOfWeek(),
                             count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
        case 'H':
            return padded(t.hour(), count);
        case 'h': {
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            const int h = t.hour() % 12;
            return padded(h == 0 ? 12 : h, count);
        }
        case 'a':
            return t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        case 'm':
            return padded(t.minute(), count);
        case 's':
            return padded(t.second(), count);
        // Milliseconds 45 and micros 678 make "045678". SSS then gives "045", cut and not rounded,
        // and eight letters give "04567800".
        case 'S': {
            // Fraction of the second, cut to the number of letters.
            QString fraction = padded(t.msec() * 1000 + micros, 6);
            if (count <= 6) return fraction.left(count);
            return fraction + QString(count - 6, QLatin1Char('0'));
        }
        default:
            return QString(count, letter);
    }
}

// Gives one value for each comma-separated part, with 0 for a part that is no number, so later
// values keep their positions: "4,x,2" gives 4, 0, 2.
QList<double> splitDashes(const QString& text) {
    QList<double> out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        // "nan" and "inf" read as numbers but are none.
        out.append(ok && std::isfinite(v) ? v : 0.0);
    }
    return out;
}

}  // namespace

DateTime KeLDateItemArg::dateTime(const KELDateItem& item) {
    DateTime base;
    if (item.isRealTime) {
        base = DateTime{Clock::current().nowMicros(), false};
    } else {
        const QDate date = item.ymdDateTime.toQDateTime().date();
        const QTime time = item.hmsDateTime.toQDateTime().time();
        // Milliseconds are dropped, so a stored time starts on a whole second; a live time keeps
        // its microseconds.
        const QTime wall(time.hour(), time.minute(), time.second());
        base = DateTime::fromLocalWallTime(date, wall)
                   .value_or(DateTime::fromQDateTime(QDateTime(date, wall)));
    }
    // The offset is added to the epoch count, not to the clock fields, so 86400 means 24 elapsed
    // hours even across a daylight-saving change.
    std::int64_t shift = 0;
    std::int64_t shifted = 0;
    // An offset beyond any calendar leaves the time where it was.
    if (__builtin_mul_overflow(item.timeOffset, kMicrosPerSecond, &shift) ||
        __builtin_add_overflow(base.microsSinceEpoch, shift, &shifted)) {
        return base;
    }
    base.microsSinceEpoch = shifted;
    return base;
}

QString KeLDateItemArg::dateTimeFormat(const KELDateItem& item) {
    QString pattern = item.showYmd ? item.ymdFormat : QString();
    if (!item.showHms) return pattern;
    // The space only separates two patterns, so a time shown alone has none in front. With both
    // parts switched off the pattern is empty, and so is the shown text.
    if (!pattern.isEmpty()) pattern += QLatin1Char(' ');
    return pattern + item.hmsFormat;
}

QString KeLDateItemArg::showDateTimeText(const KELDateItem& item) {
    // Day and month names are longer than the letters that ask for them: the shown text is cut
    // to one text's limit.
    return withinTextLimit(ZNDateTime::znFormatDate(dateTime(item), dateTimeFormat(item)));
}

std::optional<std::int64_t> KelSerialNumberItemArg::startNumberInt(
    const KELSerialNumberItem& item) {
    return parseInt64(item.startNumber);
}

QString KelSerialNumberItemArg::showTextString(const KELSerialNumberItem& item) {
    const auto start = startNumberInt(item);
    if (!start) return rawSerialText(item);
    // The page is the number of steps from the start: "008" with interval 2 on page 3 gives 8 + 3
    // × 2 = 14, shown as "014".
    const auto value = serialValue(*start, item.page, item.interval);
    return value ? serialText(item, *value) : rawSerialText(item);
}

// Shows the first three values from the start and ignores the item's page: start "1" with interval
// 5 gives "1,6,11", each with its prefix and suffix. A value that cannot be computed is replaced
// by the start text in its own place.
QString KelSerialNumberItemArg::previewString(const KELSerialNumberItem& item) {
    const auto start = startNumberInt(item);
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const auto value = start ? serialValue(*start, i, item.interval) : std::nullopt;
        parts.append(value ? serialText(item, *value) : rawSerialText(item));
    }
    return parts.join(QLatin1Char(','));
}

QString ConvertIntZN::toPadLeftZero(std::int64_t value, int width) {
    if (value >= 0) return QString::number(value).rightJustified(width, QLatin1Char('0'));
    // The digits of the smallest value do not fit a positive int64: take the text's tail.
    const QString digits = QString::number(value).mid(1);
    return QLatin1Char('-') + digits.rightJustified(width - 1, QLatin1Char('0'));
}

QString ZNDateTime::znFormatDate(const DateTime& dt, const QString& pattern) {
    if (pattern.isEmpty()) return {};
    const QDateTime q = dt.toQDateTime();
    // QDateTime holds whole milliseconds, so the last three digits come from the raw count. The
    // remainder of a negative count is negative in C++; adding 1000 brings it back to 0 to 999, so
    // -1 gives 999.
    int micros = int(dt.microsSinceEpoch % 1000);
    if (micros < 0) micros += 1000;
    QString out;
    const int n = int(pattern.size());
    int i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // Two quotes in a row outside a quoted section stand for one quote and open no
            // section.
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            // Copies quoted text up to its closing quote, where a doubled quote is again one
            // quote: 'o''clock' gives o'clock.
            int j = i + 1;
            while (j < n) {
                if (pattern[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern[j + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += pattern[j];
                ++j;
            }
            i = j + 1;  // past the closing quote, or the end when it is missing
            continue;
        }
        if (!isAsciiLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        // The run ends where the letter changes, so yyyyMM becomes a year field of 4 and a month
        // field of 2.
        int j = i;
        while (j < n && pattern[j] == c) ++j;
        out += formatField(c, j - i, q, micros);
        i = j;
    }
    return out;
}

QString ZNDateTime::znTimestampString() {
    const std::int64_t micros = Clock::current().nowMicros();
    std::int64_t ms = micros / 1000;
    // Division cuts toward zero; this step makes it round down before 1970 as well, so -1
    // microsecond gives -1 and not 0.
    if (micros < 0 && micros % 1000 != 0) --ms;
    return QString::number(ms);
}

QString ZNDateTime::znTimestampStringMicroseconds() {
    return QString::number(Clock::current().nowMicros());
}

std::optional<DateTime> StringDateZN::znDateTimeToTimestamp(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // Brings the text to 13 characters: the ten digits 1700000000 become 1700000000000, and a
    // longer text loses its tail. At that length the later multiplication by 1000 cannot overflow.
    const QString digits =
        text.size() > 13 ? text.left(13) : text.leftJustified(13, QLatin1Char('0'));
    const auto ms = parseInt64(digits);
    if (!ms) throw FormatError("timestamp is not a number: " + text.toStdString());
    return DateTime{*ms * 1000, false};
}

std::optional<DateTime> StringDateZN::znToDateTime(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QString t = text.trimmed();
    // Works like the millisecond form but with 16 characters, after trimming, and a text that does
    // not parse gives none where the other throws.
    const QString digits = t.size() > 16 ? t.left(16) : t.leftJustified(16, QLatin1Char('0'));
    const auto micros = parseInt64(digits);
    if (!micros) return std::nullopt;
    return DateTime{*micros, false};
}

QString ZNString::znRemoveTrailing(const QString& text, const QString& suffix) {
    // The check for an empty suffix is needed because every text ends with it: the loop below
    // would chop nothing forever.
    if (text.isEmpty() || suffix.isEmpty()) return text;
    QString out = text;
    while (out.endsWith(suffix)) out.chop(suffix.size());
    return out;
}

QString ZNString::znToRemoveTrailingZero(const QString& text) {
    if (!text.contains(QLatin1Char('.'))) return text;
    // Zeros must go before the point: "10.00" becomes "10." and then "10". In the other order the
    // point would stay.
    return znRemoveTrailing(znRemoveTrailing(text, QStringLiteral("0")), QStringLiteral("."));
}

QString ZNString::znSubString(const QString& text, int length) {
    return text.size() > length ? text.left(length) : text;
}

// The result has exactly the given length: for 4, "12345" gives "1234" and "12" gives "1200".
QString ZNString::znSubStringSplice(const QString& text, int length) {
    const QString cut = znSubString(text, length);
    return cut.size() < length ? cut.leftJustified(length, QLatin1Char('0')) : cut;
}

// Replaces characters one for one, so the length stays the same: "1a-2" gives "1002". Digits of
// other scripts become 0 too.
QString ZNString::znReplaceNonDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) c = QLatin1Char('0');
    }
    return out;
}

QList<double> DashValuesExt::dashValuesList(const QString& text) {
    return splitDashes(text);
}

QList<double> KeLShapeItemArg::dashValuesList(const KELShapeItem& item) {
    // A dashed shape without values of its own gets four equal ones. Stored values are returned
    // whether or not the dash is switched on.
    if (item.dashValues.isEmpty() && item.isDash) return splitDashes(QStringLiteral("1,1,1,1"));
    return splitDashes(item.dashValues);
}

}  // namespace qm::model
