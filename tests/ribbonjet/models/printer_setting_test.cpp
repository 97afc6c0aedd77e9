/*
 * Checks the settings of a single print job, and how stored settings are made from a printer
 * template and turned into database columns. The first tests cover equality, page size and the IPP
 * speed; the last follows values from dots in the template to columns and back. A stored row has
 * to survive that trip for each pairing of dotted and paper type.
 */
#include "ribbonjet/models/printer_setting.h"

#include <gtest/gtest.h>

#include "ribbonjet/models/printer_setting_data.h"

using namespace rj::models;

// Two settings that differ only in offsets or tattoo feed are equal and must share a hash. Code
// that watches for changes through == therefore won't see an offset change.
TEST(PrinterSettingTest, OffsetsAndTattooFeedTakeNoPartInEquality) {
    const PrinterSetting base{.speed = 4,
                              .density = 8,
                              .paperType = PaperType::gap,
                              .paperWidth = 40,
                              .paperHeight = 30,
                              .xReference = 1,
                              .yReference = 0.5};
    PrinterSetting shifted = base;
    shifted.xOffset = 3;
    shifted.yOffset = -2;
    shifted.feedLengthBeforePrintTattoo = 6;
    EXPECT_EQ(base, shifted);
    EXPECT_EQ(base.hash(), shifted.hash());
    // Applies one change to a fresh copy of base, so each check below rests on that field alone.
    const auto differs = [&](auto change) {
        PrinterSetting s = base;
        change(s);
        return !(s == base);
    };
    EXPECT_TRUE(differs([](PrinterSetting& s) { s.speed = 4.5; }));
    EXPECT_TRUE(differs([](PrinterSetting& s) { s.density = 9; }));
    EXPECT_TRUE(differs([](PrinterSetting& s) { s.paperType = PaperType::noGap; }));
    EXPECT_TRUE(differs([](PrinterSetting& s) { s.paperHeight = 31; }));
    EXPECT_TRUE(differs([](PrinterSetting& s) { s.xReference = 0; }));
    EXPECT_TRUE(differs([](PrinterSetting& s) { s.autoDottedType = AutoDottedType::automatic; }));
    // The text does show the fields that equality leaves out, and whole doubles print without a
    // decimal: 4, not 4.0.
    EXPECT_EQ(base.toString(),
              QStringLiteral("PrinterSetting{speed: 4, density: 8, paperType: PaperType.gap, "
                             "paperWidth: 40, paperHeight: 30, xOffset: 0, yOffset: 0, "
                             "xReference: 1, yReference: 0.5, autoDottedType: "
                             "AutoDottedType.off, feedLengthBeforePrintTattoo: 0}"));
}

TEST(PrinterSettingTest, PageSizesAndIppSpeed) {
    const PrinterSetting page{.paperWidth = 40, .paperHeight = 30};
    // The quarter turns swap width and height, so 40 x 30 becomes 30 x 40; a half turn keeps them.
    // oriPageSize ignores rotation.
    const struct {
        PrintRotateType rotation;
        QSizeF size;
    } sizes[] = {{PrintRotateType::rotate0, {40, 30}},
                 {PrintRotateType::rotate90, {30, 40}},
                 {PrintRotateType::rotate180, {40, 30}},
                 {PrintRotateType::rotate270, {30, 40}}};
    for (const auto& s : sizes) EXPECT_EQ(page.rotatedPageSize(s.rotation), s.size);
    EXPECT_EQ(page.oriPageSize(), QSizeF(40, 30));

    // The rows fit speed * 2 - 1, rounded with halves away from zero: 4 gives 7, 3.75 gives 6.5
    // and so 7, 2.25 gives 3.5 and so 4. There is no floor at 0, as 0.25 gives -0.5 and so -1.
    const struct {
        double speed;
        int ipp;
    } speeds[] = {{0.5, 0}, {4, 7}, {8, 15}, {3.75, 7}, {1, 1}, {0.25, -1}, {2.25, 4}};
    for (const auto& s : speeds) {
        EXPECT_EQ(PrinterSetting{.speed = s.speed}.ippSpeed(), s.ipp) << s.speed;
    }
}

TEST(PrinterSettingDataTest, DefaultsFromATemplateAndColumnsReadBack) {
    PrinterInfoTemplateFields f;
    f.customerName = QStringLiteral("T");
    f.dotsPerMM = 8;
    // Template offsets are in dots and are divided by dotsPerMM: 16 / 8 = 2.0 and -8 / 8 = -1.0,
    // so the sign is kept.
    f.defaultXOffset = 16;
    f.defaultYOffset = -8;
    f.defaultDensity = 11;
    f.defaultSpeed = 3.5;
    // The order matters: the first supported type, blackMark, becomes the default paper.
    f.supportedPaperType = {PaperType::blackMark, PaperType::gap};
    const auto d =
        PrinterSettingData::createDefault(QStringLiteral("aa:bb"), BasePrinterInfoTemplate(f));
    EXPECT_EQ(d, (PrinterSettingData{QStringLiteral("aa:bb"), 2.0, -1.0, 11, 3.5,
                                     AutoDottedType::off, PaperType::blackMark}));

    // Every stored code reads back to the value that wrote it.
    for (AutoDottedType dotted :
         {AutoDottedType::off, AutoDottedType::on, AutoDottedType::automatic}) {
        for (const auto& paper : kPaperTypes) {
            // Just the two enums vary; the id and offsets come from d, which the last two checks
            // of the loop confirm.
            const auto row = d.copyWith({.autoDottedType = dotted, .paperType = paper.value});
            const QVariantMap cols = row.toColumns();
            EXPECT_EQ(cols.value(QStringLiteral("paper_type")).toInt(), paper.code);
            // Read back as a signed number, because automatic is stored as -1.
            EXPECT_EQ(AutoDottedTypeConverter::fromSql(
                          cols.value(QStringLiteral("auto_dotted_type")).toLongLong()),
                      dotted);
            EXPECT_EQ(PaperTypeExt::fromCode(cols.value(QStringLiteral("paper_type")).toLongLong()),
                      paper.value);
            EXPECT_EQ(cols.value(QStringLiteral("printer_id")).toString(), QStringLiteral("aa:bb"));
            EXPECT_EQ(cols.value(QStringLiteral("offset_y")).toDouble(), -1.0);
        }
    }
    EXPECT_EQ(qm::json::dump(d.toJson()),
              QByteArray(R"({"printerId":"aa:bb","offsetX":2.0,"offsetY":-1.0,"density":11,)"
                         R"("speed":3.5,"autoDottedType":"off","paperType":"blackMark"})"));
    // Several settings may not have a print type of their own name: noGap becomes continuous and
    // tattoo becomes black.
    EXPECT_EQ(PaperTypeExt::realPaperType(PaperType::noGap), rj::enums::RealPaperType::continuous);
    EXPECT_EQ(PaperTypeExt::realPaperType(PaperType::tattoo), rj::enums::RealPaperType::black);
}
