#pragma once
// Numbers to text and back, the one way every reader and writer of stored records does it.
// Independent of the process locale: a German desktop must still read "12.5".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.h"

namespace qm::NumberText {

// Text with surrounding white space removed (ASCII blanks and the Unicode spaces, the
// no-break space and the byte order mark included).
std::string_view trimmed(std::string_view text);

// Whether the words "NaN" and "Infinity" (with an optional sign) read as numbers.
enum class Words { reject, accept };

// A trimmed decimal real: optional sign, digits with an optional point and fraction (".5"
// and "5." included), optional exponent. Out of range gives an infinity or zero. No hex.
std::optional<double> parseReal(std::string_view text, Words words = Words::reject);

// A trimmed decimal integer with an optional sign; none when it does not fit 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

// Plain decimal, minus sign when negative.
std::string integerText(std::int64_t value);
std::string integerText(std::uint64_t value);

// The shortest decimal that reads back as the same value; exponent form from 1e21 up and
// below 1e-6 in magnitude ("1e+21", "1.5e-7"); ".0" appended when the form has neither a
// point nor an exponent, so a real never reads as an integer. "NaN", "Infinity",
// "-Infinity" for the values that have no digits.
std::string realText(double value);

// The text form of a JSON number (integers plain, reals as realText); none for non-numbers.
std::optional<std::string> jsonNumberText(const Json& value);

}  // namespace qm::NumberText
