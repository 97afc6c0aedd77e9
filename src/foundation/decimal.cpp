#include "foundation/decimal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/number_text.h"

namespace qm {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Magnitudes as digit strings without leading zeros, aligned to the same scale by the caller.
int compareDigits(const std::string& a, const std::string& b) {
    // Without leading zeros the longer string is the larger number; at equal length, character
    // order is numeric order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string stripLeadingZeros(std::string s) {
    const auto first = s.find_first_not_of('0');
    // Empty or all-zero input becomes "0", so a digit string keeps at least one digit.
    if (first == std::string::npos) return "0";
    s.erase(0, first);
    return s;
}

std::string addDigits(const std::string& a, const std::string& b) {
    std::string out;
    out.reserve(std::max(a.size(), b.size()) + 1);
    int carry = 0;
    // Works from the last digit, with one more round for a final carry: 95 + 7 writes 2, 0, 1,
    // which is reversed to 102.
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int sum = carry;
        if (i < a.size()) sum += a[a.size() - 1 - i] - '0';
        if (i < b.size()) sum += b[b.size() - 1 - i] - '0';
        out.push_back(char('0' + sum % 10));
        carry = sum / 10;
    }
    std::reverse(out.begin(), out.end());
    return stripLeadingZeros(out);
}

// a - b with a >= b.
std::string subtractDigits(const std::string& a, const std::string& b) {
    std::string out;
    out.reserve(a.size());
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // d can go down to -10 (0 - 1 - 9), which the + 10 below turns into digit 0 with a borrow.
        // As a >= b, no borrow is left after the first digit.
        int d = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size()) d -= b[b.size() - 1 - i] - '0';
        borrow = d < 0 ? 1 : 0;
        out.push_back(char('0' + (d + 10) % 10));
    }
    std::reverse(out.begin(), out.end());
    return stripLeadingZeros(out);
}

std::string multiplySmall(const std::string& a, int factor) {
    std::string out;
    out.reserve(a.size() + 2);
    int carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        const int p = (a[i] - '0') * factor + carry;
        out.push_back(char('0' + p % 10));
        carry = p / 10;
    }
    // The last carry can have more than one digit when factor is above 10, so it is written out
    // digit by digit.
    while (carry) {
        out.push_back(char('0' + carry % 10));
        carry /= 10;
    }
    std::reverse(out.begin(), out.end());
    return stripLeadingZeros(out);
}

}  // namespace

Decimal::Decimal(std::int64_t value) {
    negative_ = value < 0;
    // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude does not
    // fit in the signed type.
    const std::uint64_t magnitude =
        negative_ ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    digits_ = std::to_string(magnitude);
    normalise();
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    size_t i = 0;
    Decimal d;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative_ = text[i++] == '-';
    std::string digits;
    int intDigits = 0, fracDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        digits.push_back(text[i++]);
        ++intDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            digits.push_back(text[i++]);
            ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i >= text.size() || !isDigit(text[i])) return std::nullopt;
        while (i < text.size() && isDigit(text[i])) {
            exponent = exponent * 10 + (text[i++] - '0');
            // Checked after each digit, so a long exponent is refused before it can overflow.
            if (exponent > kMaxExponent) return std::nullopt;
        }
        if (expNegative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    // Stripped before the length check, so leading zeros do not count towards kMaxDigits.
    digits = stripLeadingZeros(digits);
    if (int(digits.size()) > kMaxDigits) return std::nullopt;
    // The exponent moves the point: 1.25e1 has digits 125 and scale 2 - 1 = 1, so 12.5. A negative
    // scale becomes trailing zeros instead: 12e3 gives 12000 with scale 0.
    long scale = long(fracDigits) - exponent;
    if (scale < 0) {
        if (digits != "0") digits.append(size_t(-scale), '0');
        scale = 0;
    }
    if (scale > kMaxDigits + kMaxExponent) return std::nullopt;
    d.digits_ = digits;
    d.scale_ = int(scale);
    // Also clears the sign read from a text such as "-0".
    d.normalise();
    return d;
}

std::optional<Decimal> Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return parse(NumberText::realText(value));
}

std::optional<Decimal> Decimal::fromDoubleExact(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    int exponent = 0;
    // frexp gives a fraction from 0.5 up to but not including 1, or 0 for zero, so scaling by 2^53
    // loses no bits of the double.
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // fraction * 2^53 is an integer below 2^53; value = mantissa * 2^(exponent - 53).
    const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
    int power = exponent - 53;
    Decimal d;
    d.negative_ = std::signbit(value);
    d.digits_ = std::to_string(mantissa);
    if (power >= 0) {
        for (; power > 0; --power) d.digits_ = multiplySmall(d.digits_, 2);
    } else {
        // m / 2^k = m * 5^k / 10^k.
        for (int k = 0; k < -power; ++k) d.digits_ = multiplySmall(d.digits_, 5);
        // For 0.5 the mantissa is 2^52 and power is -53, so the digits become 5 * 10^52 at scale
        // 53, which normalise() cuts to 5 at scale 1.
        d.scale_ = -power;
    }
    d.normalise();
    return d;
}

void Decimal::normalise() {
    digits_ = stripLeadingZeros(std::move(digits_));
    // Only zeros after the point go: 150 at scale 2 becomes 15 at scale 1, while 1000 at scale 0
    // stays. One digit is kept so that zero remains "0".
    while (scale_ > 0 && digits_.size() > 1 && digits_.back() == '0') {
        digits_.pop_back();
        --scale_;
    }
    if (digits_ == "0") {
        scale_ = 0;
        negative_ = false;
    }
}

int Decimal::compareMagnitude(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    // Zero is not padded: "000" would count as longer, and so larger, than "5" when 0 is compared
    // with 0.05.
    const std::string x =
        a.digits_ == "0" ? a.digits_ : a.digits_ + std::string(scale - a.scale_, '0');
    const std::string y =
        b.digits_ == "0" ? b.digits_ : b.digits_ + std::string(scale - b.scale_, '0');
    return compareDigits(x, y);
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
    // Zero is never negative, so differing signs settle the order. Between two negatives the
    // larger magnitude is the smaller value, hence the flipped result below.
    if (negative_ != other.negative_)
        return negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    const int c = compareMagnitude(*this, other);
    const int signedC = negative_ ? -c : c;
    return signedC < 0   ? std::strong_ordering::less
           : signedC > 0 ? std::strong_ordering::greater
                         : std::strong_ordering::equal;
}

Decimal Decimal::operator-() const {
    Decimal d = *this;
    if (!d.isZero()) d.negative_ = !d.negative_;
    return d;
}

Decimal Decimal::operator+(const Decimal& other) const {
    const int scale = std::max(scale_, other.scale_);
    // Padding brings both to one scale: 1.5 + 0.25 becomes 150 + 25 = 175 at scale 2, so 1.75.
    const std::string a = digits_ + std::string(scale - scale_, '0');
    const std::string b = other.digits_ + std::string(scale - other.scale_, '0');
    Decimal out;
    out.scale_ = scale;
    if (negative_ == other.negative_) {
        out.digits_ = addDigits(a, b);
        // A padded zero such as "00" must be stripped first, as compareDigits() goes by length.
        // The smaller magnitude is taken from the larger, whose sign the result takes; equal ones
        // give 0, and normalise() drops the sign.
        out.negative_ = negative_;
    } else if (compareDigits(stripLeadingZeros(a), stripLeadingZeros(b)) >= 0) {
        out.digits_ = subtractDigits(stripLeadingZeros(a), stripLeadingZeros(b));
        out.negative_ = negative_;
    } else {
        out.digits_ = subtractDigits(stripLeadingZeros(b), stripLeadingZeros(a));
        out.negative_ = other.negative_;
    }
    out.normalise();
    return out;
}

Decimal Decimal::operator-(const Decimal& other) const {
    return *this + (-other);
}

std::string Decimal::toFixed(int decimals) const {
    decimals = std::max(decimals, 0);
    std::string digits = digits_;
    if (scale_ <= decimals) {
        digits.append(size_t(decimals - scale_), '0');
    } else {
        // 2.345 to two decimals drops one digit: 234 is kept, and the dropped 5 raises it to 235,
        // so "2.35".
        const size_t drop = size_t(scale_ - decimals);
        std::string kept = digits.size() > drop ? digits.substr(0, digits.size() - drop) : "0";
        // The first dropped digit decides: 5 or more rounds the magnitude up (a tie goes away
        // from zero).
        const size_t firstDropped = digits.size() >= drop ? digits.size() - drop : 0;
        // With fewer digits than are dropped, the first dropped one is an implied zero: 0.05 to no
        // decimals gives "0", while 0.5 has exactly one digit to drop and gives "1".
        const char next = digits.size() >= drop ? digits[firstDropped] : '0';
        if (next >= '5') kept = addDigits(kept, "1");
        digits = stripLeadingZeros(kept);
    }
    // Leaves at least one digit before the point: "5" with two decimals becomes "005", so "0.05".
    if (int(digits.size()) <= decimals) digits.insert(0, size_t(decimals + 1 - digits.size()), '0');
    std::string out;
    // Tested after rounding, as a value can round to zero: -0.04 to one decimal prints "0.0"
    // without a sign.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (negative_ && !zero) out.push_back('-');
    out.append(digits, 0, digits.size() - size_t(decimals));
    if (decimals > 0) {
        out.push_back('.');
        out.append(digits, digits.size() - size_t(decimals), std::string::npos);
    }
    return out;
}

std::string Decimal::toString() const {
    return toFixed(scale_);
}

double Decimal::toDouble() const {
    return NumberText::parseReal(toString()).value_or(0.0);
}

}  // namespace qm
