#pragma once
// Texts computed from payloads (dates, serial numbers), timestamps and small text helpers.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "element_model/items/kel_date_item.h"
#include "element_model/items/kel_serial_number_item.h"
#include "element_model/items/kel_shape_item.h"
#include "foundation/value_codecs.h"

namespace qm::model {

namespace KeLDateItemArg {
// Date of ymdDateTime with the time of hmsDateTime (or now when live), plus timeOffset seconds.
DateTime dateTime(const KELDateItem& item);
QString dateTimeFormat(const KELDateItem& item);
QString showDateTimeText(const KELDateItem& item);
}  // namespace KeLDateItemArg

namespace KelSerialNumberItemArg {
// None when startNumber is not a decimal integer of 64 bits.
std::optional<std::int64_t> startNumberInt(const KELSerialNumberItem& item);
// A start that cannot be counted, or a value past 64 bits, shows the start text as it stands.
QString showTextString(const KELSerialNumberItem& item);
QString previewString(const KELSerialNumberItem& item);
}  // namespace KelSerialNumberItemArg

namespace ConvertIntZN {
// A negative value keeps its sign first: -5 to width 4 is "-005".
QString toPadLeftZero(std::int64_t value, int width);
}  // namespace ConvertIntZN

namespace ZNDateTime {
// Pattern letters: y, M, d, H, h, m, s, S, E, a; 'quoted' text; other characters as they are.
QString znFormatDate(const DateTime& dt, const QString& pattern);
QString znTimestampString();
QString znTimestampStringMicroseconds();
}  // namespace ZNDateTime

namespace StringDateZN {
// Millisecond timestamp (seconds are widened); FormatError when the text is not a number.
std::optional<DateTime> znDateTimeToTimestamp(const QString& text);
// Microsecond timestamp; none when it is empty or not a number.
std::optional<DateTime> znToDateTime(const QString& text);
}  // namespace StringDateZN

namespace ZNString {
QString znRemoveTrailing(const QString& text, const QString& suffix);
// Only a text with a decimal point loses its trailing zeros (and then a bare point).
QString znToRemoveTrailingZero(const QString& text);
QString znSubString(const QString& text, int length);
QString znSubStringSplice(const QString& text, int length);
QString znReplaceNonDigits(const QString& text);
}  // namespace ZNString

namespace DashValuesExt {
QList<double> dashValuesList(const QString& text);
}

namespace KeLShapeItemArg {
QList<double> dashValuesList(const KELShapeItem& item);
}

}  // namespace qm::model
