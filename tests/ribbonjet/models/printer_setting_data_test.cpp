/*
 * Pins down the values that printer settings are stored and exported under. Paper and dotted types
 * each have a number for the database columns and a name for JSON, and both must stay stable
 * because they are read back later. Unknown codes and names give an empty optional.
 */
#include "ribbonjet/models/printer_setting_data.h"

#include <gtest/gtest.h>

using namespace rj::models;

// Codes follow neither the order of the values nor an unbroken run: 3 is unused between noGap or
// blackMark and tattoo, so casting a code to the enum would be wrong.
TEST(PaperTypeTest, CodesAreNotPositions) {
    EXPECT_EQ(paperTypeCode(PaperType::gap), 0);
    EXPECT_EQ(paperTypeCode(PaperType::noGap), 2);
    EXPECT_EQ(paperTypeCode(PaperType::blackMark), 1);
    EXPECT_EQ(paperTypeCode(PaperType::tattoo), 4);
    EXPECT_EQ(PaperTypeExt::fromCode(4), PaperType::tattoo);
    EXPECT_EQ(PaperTypeExt::fromCode(1), PaperType::blackMark);
    EXPECT_FALSE(PaperTypeExt::fromCode(3).has_value());
    EXPECT_FALSE(PaperTypeExt::fromCode(5).has_value());
    EXPECT_EQ(PaperTypeExt::fromName(QStringLiteral("noGap")), PaperType::noGap);
    // Names match by exact case.
    EXPECT_FALSE(PaperTypeExt::fromName(QStringLiteral("NoGap")).has_value());
}

TEST(AutoDottedTypeTest, StoredValues) {
    EXPECT_EQ(AutoDottedTypeConverter::toSql(AutoDottedType::automatic), -1);
    EXPECT_EQ(AutoDottedTypeConverter::fromSql(-1), AutoDottedType::automatic);
    EXPECT_EQ(AutoDottedTypeConverter::fromSql(0), AutoDottedType::off);
    EXPECT_EQ(AutoDottedTypeConverter::fromSql(1), AutoDottedType::on);
    EXPECT_FALSE(AutoDottedTypeConverter::fromSql(2).has_value());
}

TEST(PrinterSettingDataTest, DefaultsCopyAndColumns) {
    // The first two figures are offsets already divided from dots: 16 / 8 = 2.0 and 8 / 8 = 1.0.
    const auto d = PrinterSettingData::createDefault(
        QStringLiteral("AA:BB"), {16.0 / 8, 8.0 / 8, 8, 4.5, PaperType::blackMark});
    EXPECT_EQ(d.offsetX, 2.0);
    EXPECT_EQ(d.offsetY, 1.0);
    EXPECT_EQ(d.autoDottedType, AutoDottedType::off);
    // An empty change set keeps each field, so it must yield an equal value.
    EXPECT_EQ(d.copyWith({}), d);
    const auto e = d.copyWith({.autoDottedType = AutoDottedType::automatic, .speed = 3.0});
    EXPECT_EQ(e.printerId, d.printerId);
    EXPECT_EQ(e.speed, 3.0);
    EXPECT_NE(e, d);
    const QVariantMap cols = e.toColumns();
    EXPECT_EQ(cols.size(), 7);
    EXPECT_EQ(cols.value(QStringLiteral("paper_type")).toInt(), 1);
    EXPECT_EQ(cols.value(QStringLiteral("auto_dotted_type")).toInt(), -1);
    // JSON writes names where the columns hold codes, and automatic is shortened to "auto". Whole
    // offsets keep their decimal, as in 2.0, while density is a plain integer.
    EXPECT_EQ(qm::json::dump(e.toJson()),
              QByteArray(R"({"printerId":"AA:BB","offsetX":2.0,"offsetY":1.0,"density":8,)"
                         R"("speed":3.0,"autoDottedType":"auto","paperType":"blackMark"})"));
    EXPECT_TRUE(e.toString().startsWith(QStringLiteral("PrinterSettingData(printerId: AA:BB, ")));
}
