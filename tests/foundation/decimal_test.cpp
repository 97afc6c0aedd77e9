// The exact decimal of the number fields: reading numerals, exact sums, fixed-point texts
// with ties away from zero, and the bounds on what a text may make it hold.
#include "foundation/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using qm::Decimal;

namespace {
// A text that does not parse marks the test as failed, naming the text, but lets it go on with a
// default Decimal, so that an empty optional is not dereferenced.
Decimal dec(const char* text) {
    auto d = Decimal::parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal());
}
}  // namespace

// Digits may be missing on one side of the point but not on both, and the printed form is
// normalised: -12.34e1 moves the point one place and gives -123.4, and -0 loses its sign.
TEST(Decimal, ReadsExactlyTheNumeralsOfTheFieldGrammar) {
    const struct {
        const char* text;
        bool numeral;
        const char* plain;
    } cases[] = {
        {"5.", true, "5"},     {".5", true, "0.5"},    {"+3", true, "3"},
        {"1e3", true, "1000"}, {"1E-2", true, "0.01"}, {"-0", true, "0"},
        {"007", true, "7"},    {"2.500", true, "2.5"}, {"-12.34e1", true, "-123.4"},
        {"", false, ""},       {"-", false, ""},       {".", false, ""},
        {"1e", false, ""},     {"1e+", false, ""},     {"1.2.3", false, ""},
        {" 1", false, ""},     {"1 ", false, ""},      {"0x10", false, ""},
        {"--1", false, ""},    {"e3", false, ""},      {"1,5", false, ""},
    };
    for (const auto& c : cases) {
        const auto d = Decimal::parse(c.text);
        EXPECT_EQ(d.has_value(), c.numeral) << c.text;
        // Rows with numeral false carry an empty plain text that is not compared.
        if (d) {
            EXPECT_EQ(d->toString(), c.plain) << c.text;
        }
    }
}

TEST(Decimal, RefusesTextsThatWouldMakeHugeValues) {
    // Both bounds are inclusive: exponent 4000 and kMaxDigits digits are read, one more of either
    // is refused. The 20-digit exponent does not fit in 64 bits, so it has to be refused without
    // first wrapping round to a small number.
    EXPECT_TRUE(Decimal::parse("1e4000").has_value());
    EXPECT_FALSE(Decimal::parse("1e4001").has_value());
    EXPECT_FALSE(Decimal::parse("1e-99999999999999999999").has_value());
    EXPECT_FALSE(Decimal::parse(std::string(Decimal::kMaxDigits + 1, '7')).has_value());
    EXPECT_TRUE(Decimal::parse(std::string(Decimal::kMaxDigits, '7')).has_value());
}

TEST(Decimal, SumsAndComparisonsAreExact) {
    // fromDouble takes the shortest text of the double, here 0.1, so the sum is 0.3; adding the
    // doubles themselves gives 0.30000000000000004.
    EXPECT_EQ((dec("0.2") + *Decimal::fromDouble(0.1)).toString(), "0.3");
    EXPECT_EQ((dec("1.5") - dec("2.25")).toString(), "-0.75");
    EXPECT_EQ((dec("-1.5") + dec("1.5")).toString(), "0");
    EXPECT_EQ((dec("999") + dec("0.001")).toString(), "999.001");
    EXPECT_LT(dec("-15"), dec("-1.5"));
    // The double nearest to 0.1 lies slightly above it, which only the exact reading shows.
    EXPECT_LT(dec("0.1"), *Decimal::fromDoubleExact(0.1));
    EXPECT_EQ(dec("1e3"), dec("1000.000"));
    EXPECT_GT(dec("1000"), dec("999.9999999999999999999"));
    EXPECT_EQ(Decimal(-42).toString(), "-42");
}

// A carry may add a digit, as 999.95 at one decimal becomes 1000.0. A result of zero has no minus:
// -0.04 gives 0.0, while -0.05 is a tie and goes to -0.1.
TEST(Decimal, FixedTextRoundsTiesAwayFromZero) {
    const struct {
        const char* value;
        int decimals;
        const char* text;
    } cases[] = {
        {"5.55", 1, "5.6"},   {"-5.55", 1, "-5.6"}, {"0.125", 2, "0.13"},    {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},    {"1.234", 1, "1.2"},  {"999.95", 1, "1000.0"}, {"-0.04", 1, "0.0"},
        {"-0.05", 1, "-0.1"}, {"0.001", 0, "0"},    {"3", 2, "3.00"},        {"0.5", 0, "1"},
        {"12.5", 2, "12.50"}, {"-0.4", 0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dec(c.value).toFixed(c.decimals), c.text) << c.value << " @" << c.decimals;
}

TEST(Decimal, DoublesReadShortestOrExact) {
    EXPECT_EQ(Decimal::fromDouble(0.1)->toString(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(999.0)->toString(), "999");
    EXPECT_EQ(Decimal::fromDouble(1e21)->toString(), "1" + std::string(21, '0'));
    EXPECT_FALSE(Decimal::fromDouble(std::nan("")).has_value());
    // 2.675 is stored a little below itself: the exact value rounds down, while its shortest
    // text is a tie that rounds up.
    EXPECT_EQ(Decimal::fromDoubleExact(2.675)->toFixed(2), "2.67");
    EXPECT_EQ(Decimal::fromDouble(2.675)->toFixed(2), "2.68");
    EXPECT_EQ(Decimal::fromDoubleExact(0.1)->toString(),
              "0.1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(Decimal::fromDoubleExact(-3.0)->toString(), "-3");
    // The exact expansion agrees with the C library's digits at a precision long enough to need no
    // rounding.
    for (double v : {1.0 / 3, 123456.789, -7.0e-5, 5e300}) {
        // 5e300 needs 301 digits, a point and 1100 decimals, 1402 characters, so the buffer is
        // ample. No double has more than 1074 decimals, so 1100 cut nothing off.
        char buf[4000];
        std::snprintf(buf, sizeof buf, "%.1100f", v);
        EXPECT_EQ(Decimal::fromDoubleExact(v)->toFixed(1100), buf) << v;
    }
    EXPECT_DOUBLE_EQ(dec("1.234").toDouble(), 1.234);
}
