#pragma once
// Numbers and dates as the readers find them written.

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace qm::sheets {

// An integer (optional sign, decimal digits, within 64 bits).
std::optional<std::int64_t> parseInteger(QByteArrayView text);
// A real number in decimal or exponent notation.
std::optional<double> parseReal(QByteArrayView text);
// The integer, else the real number, of a trimmed text.
std::optional<std::variant<std::int64_t, double>> parseNumber(QByteArrayView text);

// Whether a number format shows a date: built-in ids 14–22 and 45–47, or a custom code that
// holds yy, dd or hh outside its quoted parts.
bool isDateFormatId(int id);
bool isDateFormatCode(const QString& code);

}  // namespace qm::sheets
