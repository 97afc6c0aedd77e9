/*
 * Pins how JSON values and stored text turn into sizes, offsets, alignments, colours, font
 * settings, times and bytes, and back. Readers of geometry, fonts and times fall back to a default
 * on bad input, whereas those of bytes and maps throw FormatError. Many rows hold JSON as text,
 * which J parses, because writing a number as 1, 1.0 or "1" can decide whether a reader accepts
 * it. Local times depend on the time zone of the process, so the clock change test sets one for
 * each row.
 */
#include "foundation/value_codecs.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "support/scoped_time_zone.h"

using namespace qm;

namespace {

Json J(const char* text) {
    return Json::parse(text);
}

struct SizeCase {
    const char* json;
    double w, h;
};

TEST(SizeJsonTest, ReadsLeniently) {
    // A width text that is no number voids the whole size, so abc with 30 gives 0 by 0. A width
    // that is true, or missing, only zeroes itself and the height stays. Number texts may carry
    // spaces and an exponent: " 1e1 " is 10.
    const SizeCase cases[] = {
        {R"({"width": 40, "height": 30})", 40, 30},
        {R"({"width": "40.5", "height": "30"})", 40.5, 30},
        {R"({"width": " 1e1 ", "height": 2.5})", 10, 2.5},
        {R"({"width": "abc", "height": 30})", 0, 0},
        {R"({"width": true, "height": 30.0})", 0, 30},
        {R"({"height": 7})", 0, 7},
        {R"([1, 2])", 0, 0},
        {R"("40x30")", 0, 0},
        {R"(null)", 0, 0},
    };
    for (const auto& c : cases) {
        const QSizeF s = SizeJson::from(J(c.json));
        EXPECT_DOUBLE_EQ(s.width(), c.w) << c.json;
        EXPECT_DOUBLE_EQ(s.height(), c.h) << c.json;
    }
}

TEST(SizeJsonTest, WritesRealsWithFraction) {
    // The comparison is on exact text, so the order of the members counts as well as the .0 that
    // keeps whole numbers real.
    EXPECT_EQ(SizeJson::json(QSizeF(40, 30)).dump(), R"({"width":40.0,"height":30.0})");
    EXPECT_EQ(OffsetJson::json(QPointF(1.5, 0)).dump(), R"({"x":1.5,"y":0.0})");
}

TEST(OffsetJsonTest, ReadsLeniently) {
    struct Case {
        const char* json;
        double x, y;
    } cases[] = {
        {R"({"x": 1.5})", 1.5, 0},
        {R"({"x": "1.5", "y": "x"})", 0, 0},
        {R"({"x": -2, "y": 3})", -2, 3},
        {R"(5)", 0, 0},
    };
    for (const auto& c : cases) {
        const QPointF p = OffsetJson::from(J(c.json));
        EXPECT_DOUBLE_EQ(p.x(), c.x) << c.json;
        EXPECT_DOUBLE_EQ(p.y(), c.y) << c.json;
    }
}

TEST(AlignmentJsonTest, OnlyRealsCount) {
    // An integer is not accepted in place of a real, and one wrong member voids the pair: x 1.0
    // with y 1 gives 0, 0. A missing member only defaults itself, so x 1.0 alone gives 1, 0.
    struct Case {
        const char* json;
        Alignment a;
    } cases[] = {
        {R"({"x": -1.0, "y": 0.0})", {-1, 0}},
        {R"({"x": 1.0, "y": 0.0})", {1, 0}},
        {R"({"x": 1, "y": 0})", {0, 0}},
        {R"({"x": 1.0, "y": 1})", {0, 0}},
        {R"({"x": 1.0})", {1, 0}},
        {R"({"x": "1.0", "y": 0.0})", {0, 0}},
        {R"([])", {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(AlignmentJson::from(J(c.json)), c.a) << c.json;
}

TEST(ColorJsonTest, ReadsTextForms) {
    // Six digits get the alpha FF, eight are read as ARGB, and spaces around them are ignored.
    // +1234567 has eight characters, but a sign is no hex digit, and 4278190080, though equal to
    // 0xFF000000, is a number and not text.
    struct Case {
        const char* json;
        std::optional<std::uint32_t> argb;
    } cases[] = {
        {R"("#00ff00")", 0xFF00FF00u},     {R"("80FF0000")", 0x80FF0000u},
        {R"("  ff000000 ")", 0xFF000000u}, {R"("FFF")", std::nullopt},
        {R"("")", std::nullopt},           {R"("GGGGGG")", std::nullopt},
        {R"("+1234567")", std::nullopt},   {R"(4278190080)", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = ColorJson::fromCallNull(J(c.json));
        ASSERT_EQ(got.has_value(), c.argb.has_value()) << c.json;
        if (got) {
            EXPECT_EQ(got->argb, *c.argb) << c.json;
        }
        // Where fromCallNull gives nothing, from gives the colour 0, which is fully transparent.
        EXPECT_EQ(ColorJson::from(J(c.json)).argb, c.argb.value_or(0)) << c.json;
    }
}

TEST(ColorJsonTest, Writes) {
    EXPECT_EQ(ColorJson::to(Color::fromRgba(255, 0, 0)), "FFFF0000");
    // A missing colour is written as opaque white. The hex forms below keep leading zeros, since
    // the reader tells its forms apart by length.
    EXPECT_EQ(ColorJson::to(std::nullopt), "FFFFFFFF");
    EXPECT_EQ(ZNColor::znHex(Color{0x0a0b0c0du}), "0a0b0c0d");
    EXPECT_EQ(ZNColor::znHexU(Color{0x0000000fu}), "0000000F");
}

TEST(FontCodecsTest, WeightStyleDecoration) {
    EXPECT_EQ(FontWeightJson::toIndex(FontWeight::w400), 3);
    EXPECT_EQ(FontWeightJson::toIndex(FontWeight::w900), 8);
    EXPECT_EQ(FontWeightJson::toIndex(FontWeight::w100), 0);
    EXPECT_EQ(FontWeightJson::fromJson(J("0")), FontWeight::w100);
    EXPECT_EQ(FontWeightJson::fromJson(J("8")), FontWeight::w900);
    // The index runs from 0 for w100 to 8 for w900, so 9 and -1 fall outside and give w400.
    for (const char* bad : {"9", "-1", "3.0", "\"3\"", "null"})
        EXPECT_EQ(FontWeightJson::fromJson(J(bad)), FontWeight::w400) << bad;
    EXPECT_EQ(FontStyleJson::fromJson(J("1")), FontStyle::italic);
    for (const char* other : {"0", "2", "1.0", "true", "null"})
        EXPECT_EQ(FontStyleJson::fromJson(J(other)), FontStyle::normal) << other;
    EXPECT_EQ(TextDecorationJson::json(TextDecoration::underline), 1);
    EXPECT_EQ(TextDecorationJson::json(TextDecoration::underlineAndOther), 0);
    EXPECT_EQ(TextDecorationJson::json(TextDecoration::none), 0);
}

TEST(DateTimeJsonTest, ParsesLocalAndUtc) {
    auto local = DateTimeJson::parse(QStringLiteral("2024-03-05 08:00:00"));
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->isUtc);
    EXPECT_EQ(local->toQDateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 0)));

    auto utc = DateTimeJson::parse(QStringLiteral("2024-03-05T14:07:09.123456Z"));
    ASSERT_TRUE(utc);
    EXPECT_TRUE(utc->isUtc);
    EXPECT_EQ(DateTimeJson::to(*utc), "2024-03-05T14:07:09.123456Z");

    auto offset = DateTimeJson::parse(QStringLiteral("2024-03-05T14:07:09+02:00"));
    ASSERT_TRUE(offset);
    // The offset is applied and then forgotten: 14:07:09 at +02:00 is kept as 12:07:09 UTC.
    EXPECT_EQ(DateTimeJson::to(*offset), "2024-03-05T12:07:09.000Z");

    EXPECT_FALSE(DateTimeJson::parse(QStringLiteral("2024-13-40")));
    EXPECT_FALSE(DateTimeJson::parse(QStringLiteral("yesterday")));
}

// A local time inside a spring-forward gap does not exist; it reads as the same wall time
// shifted forward by the gap, as the clock on the wall would have shown it. Times around the
// gap read as they are.
TEST(DateTimeJsonTest, LocalTimeInAClockChangeGapMovesForward) {
    // A time in the gap is read with the offset that held before the change and written with the
    // one after it. Berlin's 02:30 at +01:00 is 01:30 UTC, which at +02:00 shows as 03:30. Lord
    // Howe moves by 30 minutes, so 02:10 shows as 02:40.
    const struct {
        const char* zone;
        const char* text;
        const char* utc;    // the instant it reads as
        const char* shown;  // and how it is written back
    } cases[] = {
        {"Europe/Berlin", "2024-03-31T02:30:00.000", "2024-03-31T01:30:00.000Z",
         "2024-03-31T03:30:00.000"},
        {"Europe/Berlin", "2024-03-31T02:00:00", "2024-03-31T01:00:00.000Z",
         "2024-03-31T03:00:00.000"},
        {"Europe/Berlin", "2024-03-31 02:59:59.250", "2024-03-31T01:59:59.250Z",
         "2024-03-31T03:59:59.250"},
        {"Europe/Berlin", "2024-03-31T01:59:00", "2024-03-31T00:59:00.000Z",
         "2024-03-31T01:59:00.000"},
        {"Europe/Berlin", "2024-03-31T03:00:00", "2024-03-31T01:00:00.000Z",
         "2024-03-31T03:00:00.000"},
        {"America/New_York", "2024-03-10T02:30:00", "2024-03-10T07:30:00.000Z",
         "2024-03-10T03:30:00.000"},
        {"Australia/Lord_Howe", "2024-10-06T02:10:00", "2024-10-05T15:40:00.000Z",
         "2024-10-06T02:40:00.000"},  // a gap of half an hour
    };
    for (const auto& c : cases) {
        // Has to be set before parse and live until the last write, since both use the local zone.
        const test::ScopedTimeZone zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const auto dt = DateTimeJson::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(dt);
        EXPECT_FALSE(dt->isUtc);
        EXPECT_EQ(DateTimeJson::to(DateTime{dt->microsSinceEpoch, true}), c.utc);
        EXPECT_EQ(DateTimeJson::to(*dt), c.shown);
        // Read from a document it is that time, not the current one.
        EXPECT_EQ(DateTimeJson::from(Json(c.text)), *dt);
    }
}

TEST(DateTimeJsonTest, WritesMillisecondsAlways) {
    const DateTime dt = DateTime::fromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 0);
    EXPECT_EQ(DateTimeJson::to(dt), "2024-03-05T14:07:09.000");
    const DateTime back = DateTimeJson::from(Json(DateTimeJson::to(dt).toStdString()));
    EXPECT_EQ(back, dt);
}

TEST(DateTimeJsonTest, UnparsableIsNow) {
    for (const char* bad : {R"("2024-13-40")", "12345", "null"}) {
        // The clock is read on both sides of the call, so the result only has to lie between.
        // Microseconds are divided by 1000 to match.
        const auto before = QDateTime::currentMSecsSinceEpoch();
        const DateTime dt = DateTimeJson::from(J(bad));
        const auto after = QDateTime::currentMSecsSinceEpoch();
        EXPECT_GE(dt.microsSinceEpoch / 1000, before) << bad;
        EXPECT_LE(dt.microsSinceEpoch / 1000, after) << bad;
    }
}

// Our Base64 writer against Qt's for every padding case and all byte values.
TEST(Uint8listExtTest, Base64TextMatchesQt) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    for (int len = 0; len <= 7; ++len) {
        // Lengths 0 to 7 cover each remainder by 3, and so each padding. The bytes come from just
        // below 250, where a signed char is negative.
        const QByteArray part = all.mid(250 - len, len);
        EXPECT_EQ(Uint8listExt::toBase64Text(part), part.toBase64().toStdString()) << len;
    }
    for (int len : {255, 256, 257}) {
        // At 257 the 256 byte values run out; repeating them lets the part wrap round to 0.
        const QByteArray part = all.left(len).repeated(3).left(len);
        EXPECT_EQ(Uint8listExt::toBase64Text(part), part.toBase64().toStdString()) << len;
    }
    EXPECT_EQ(*Uint8listExt::fromBase64JsonCallNull(Uint8listExt::toBase64JsonCallNull(all)), all);
}

TEST(BytesCodecTest, Base64AndMaps) {
    // Empty bytes and no bytes stay apart: the first is an empty text, the second null.
    EXPECT_EQ(Uint8listExt::toBase64JsonCallNull(QByteArray()), Json(""));
    EXPECT_TRUE(Uint8listExt::toBase64JsonCallNull(std::nullopt).is_null());
    auto empty = Uint8listExt::fromBase64JsonCallNull(Json(""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(Uint8listExt::fromBase64JsonCallNull(Json(nullptr)));
    EXPECT_EQ(*Uint8listExt::fromBase64JsonCallNull(Json("AAEC/w==")),
              QByteArray::fromHex("000102ff"));
    EXPECT_THROW(Uint8listExt::fromBase64JsonCallNull(Json("!!!")), FormatError);
    // Every length and padding against the general decoder, and texts only it may judge.
    QByteArray bytes;
    // At the top of round i the array holds i bytes, so lengths 0 to 69 are tried. Text without
    // its trailing = has to decode as well.
    for (int i = 0; i < 70; ++i) {
        const QByteArray text = bytes.toBase64();
        EXPECT_EQ(Uint8listExt::fromBase64JsonCallNull(Json(text.toStdString())), bytes) << i;
        EXPECT_EQ(Uint8listExt::fromBase64JsonCallNull(
                      Json(bytes.toBase64(QByteArray::OmitTrailingEquals).toStdString())),
                  QByteArray::fromBase64(bytes.toBase64(QByteArray::OmitTrailingEquals)))
            << i;
        bytes.append(char(i * 37 + 11));
    }
    for (const char* text : {"QUJD=", "QU=D", "QUJ\nD", "Q===", "QUJD QUJD", "QUJ-", "QUJ_"}) {
        // Qt's strict decoder sets the expectation: where it accepts a text, our reader must give
        // the same bytes, and where it refuses, throw FormatError.
        const auto qt = QByteArray::fromBase64Encoding(QByteArray(text),
                                                       QByteArray::AbortOnBase64DecodingErrors);
        if (qt) {
            EXPECT_EQ(Uint8listExt::fromBase64JsonCallNull(Json(text)), *qt) << text;
        } else {
            EXPECT_THROW(Uint8listExt::fromBase64JsonCallNull(Json(text)), FormatError) << text;
        }
    }

    const Json map = Json{{"b", 1}, {"a", "é"}};
    EXPECT_EQ(Uint8listExt::znMapFromUtf8String(MapConvertExt::znUint8list(map)), map);
    EXPECT_THROW(Uint8listExt::znMapFromUtf8String(QByteArray("\xff\xfe{}", 4)), FormatError);
    // Ill-formed UTF-8 inside a text: a broken pair, an overlong form, a surrogate.
    for (const char* bad : {"{\"a\":\"\xc3\x28\"}", "{\"a\":\"\xc0\xaf\"}",
                            "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"\xe2\x82\"}"}) {
        EXPECT_THROW(Uint8listExt::znMapFromUtf8String(QByteArray(bad)), FormatError) << bad;
    }
    // A leading byte order mark is skipped.
    EXPECT_EQ(Uint8listExt::znMapFromUtf8String(QByteArray("\xef\xbb\xbf{\"a\":\"\xc3\xa9\"}")),
              Json::parse("{\"a\":\"\u00e9\"}"));
    EXPECT_THROW(Uint8listExt::znMapFromUtf8String("{not json"), FormatError);
    // Valid JSON, but the top level has to be an object.
    EXPECT_THROW(Uint8listExt::znMapFromUtf8String("[1,2]"), FormatError);
}

}  // namespace
