#pragma once
// An exact decimal number: a signed digit string with a power-of-ten scale. Number fields
// keep their bounds, steps and typed values in it, so stepping by 0.1 never shows binary
// noise and the text always matches the value reported. Rounding is half away from zero.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class Decimal {
public:
    // Digits and exponents beyond these are refused when reading, so no text can make a value
    // that takes more than a few kilobytes to add or print.
    static constexpr int kMaxDigits = 4000;
    static constexpr int kMaxExponent = 4000;

    Decimal() = default;
    explicit Decimal(std::int64_t value);

    // A numeral: optional "+" or "-", digits, optionally "." and digits (at least one digit
    // before or after the point), optionally "e"/"E", an optional sign and digits. No blanks.
    static std::optional<Decimal> parse(std::string_view text);
    static bool isNumeral(std::string_view text) { return parse(text).has_value(); }
    // The shortest text that reads back as the double (0.1 gives exactly one tenth); none for
    // NaN and infinities.
    static std::optional<Decimal> fromDouble(double value);
    // The double's exact binary value (0.1 gives 0.1000000000000000055511151231257827…).
    static std::optional<Decimal> fromDoubleExact(double value);

    bool isZero() const { return digits_ == "0"; }
    bool isNegative() const { return negative_; }

    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator-() const;
    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return (*this <=> other) == 0; }

    // The nearest value with n digits after the point, ties away from zero; no point when n
    // is 0, and never "-0".
    std::string toFixed(int decimals) const;
    // Plain positional text with every significant digit ("1000", "0.001", "-2.5").
    std::string toString() const;
    // The nearest double.
    double toDouble() const;

private:
    // value = (negative ? -1 : 1) * digits * 10^-scale; digits has no leading zeros.
    bool negative_ = false;
    std::string digits_ = "0";
    int scale_ = 0;

    void normalise();
    static int compareMagnitude(const Decimal& a, const Decimal& b);
};

}  // namespace qm
