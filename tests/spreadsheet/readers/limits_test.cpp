// Hostile files end with rows or a note, never holding more than the parse's cap.

#include <gtest/gtest.h>

#include <QBuffer>

#include "bomb_zip.h"
#include "hostile_files.h"
#include "readers_test_support.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/markup_strategies.h"
#include "spreadsheet/readers/table_decoder.h"
#include "spreadsheet/readers/table_parser_strategy.h"
#include "spreadsheet/readers/xlsx_zip_strategy.h"
#include "xls_writer.h"

namespace qm::sheets {
namespace {

using test::BombEntry;

class Limits : public ::testing::Test {
protected:
    void SetUp() override { ParseBudget::setDefaultCap(kCap); }
    void TearDown() override { ParseBudget::setDefaultCap(0); }
    static constexpr std::int64_t kCap = std::int64_t(96) << 20;

    // The message of a parse that must fail.
    static std::string noteOf(const QByteArray& bytes, const QString& name) {
        try {
            parseBytes(bytes, name);
        } catch (const ExcelParseException& e) {
            return e.message().toStdString();
        }
        ADD_FAILURE() << "parsed";
        return {};
    }
};

const QByteArray kWorkbook =
    "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const QByteArray kRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
    "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "</Relationships>";

BombEntry plain(const std::string& name, const QByteArray& text) {
    return {name, text, {}, 0, {}};
}

TEST_F(Limits, TenGigabyteZipBomb) {
    const QByteArray zip = test::bombZip({
        plain("xl/workbook.xml", kWorkbook),
        plain("xl/_rels/workbook.xml.rels", kRels),
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>", QByteArray(1 << 20, ' '), 10 * 1024,
         "</sheetData></worksheet>"},
    });
    EXPECT_LT(zip.size(), 16 << 20);
    const std::string note = noteOf(zip, QStringLiteral("bomb.xlsx"));
    EXPECT_NE(note.find("table_decoder: sheet \"S\" too large: parsing needs more than 96 MiB"),
              std::string::npos)
        << note;
}

TEST_F(Limits, FiftyMillionEmptySharedStrings) {
    QByteArray unit;
    for (int i = 0; i < 80'000; ++i) unit += "<si><t/></si>";
    const QByteArray zip = test::bombZip({
        plain("xl/workbook.xml", kWorkbook),
        plain("xl/_rels/workbook.xml.rels", kRels),
        plain("xl/worksheets/sheet1.xml",
              "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
              "</sheetData></worksheet>"),
        {"xl/sharedStrings.xml", "<sst>", unit, 625, "</sst>"},
    });
    const std::string note = noteOf(zip, QStringLiteral("strings.xlsx"));
    EXPECT_NE(note.find("parsing needs more than"), std::string::npos) << note;
    // The own reader under the same cap stops too.
    ParseBudget budget;
    EXPECT_THROW(XlsxZipStrategy().parseAllSheets(zip, {}, budget), ParseLimitError);
    EXPECT_LE(budget.used(), kCap);
}

TEST_F(Limits, OdsRepeatBomb) {
    const QByteArray content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"T\">"
        "<table:table-row table:number-rows-repeated=\"2000000000\"><table:table-cell "
        "table:number-columns-repeated=\"2000000000\" office:value-type=\"string\"><text:p>x"
        "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
        "</office:body></office:document-content>";
    const QByteArray ods = test::zipOf(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
    const std::string note = noteOf(ods, QStringLiteral("bomb.ods"));
    EXPECT_NE(note.find("table_decoder: parsing needs more than"), std::string::npos) << note;
}

TEST_F(Limits, PaddedEmptyCellsCostNothing) {
    // A csv whose header is padded with 300,000 blank fields, over 150,000 short rows: the
    // blanks are never held, so it opens in a few MiB where padded rows would take 180 GB.
    // Its width stops at XFD, as a sheet's does.
    const QByteArray csv =
        "h" + QByteArray(300'000, ',') + "\n" + QByteArray("a\n").repeated(150'000);
    ParseBudget budget;
    const auto sheets =
        TableParserStrategy().parseAllSheets(csv, QStringLiteral("padded.csv"), budget);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].headers.size(), 16'384);  // blank fields count towards the width
    ASSERT_EQ(sheets[0].rows.size(), 150'000);
    EXPECT_EQ(sheets[0].rows.cellCount(149'999), 16'384);
    EXPECT_EQ(sheets[0].rows.cell(149'999, 0).toString(), "a");
    EXPECT_TRUE(sheets[0].rows.cell(149'999, 16'383).isEmpty());
    EXPECT_EQ(sheets[0].cellsLeftOut, 0);  // only blanks lay past XFD
    EXPECT_LT(budget.used(), std::int64_t(24) << 20);
}

TEST_F(Limits, HostileShapesAreRefusedWithinTheCap) {
    for (const test::HostileFile& f : test::hostileFiles()) {
        const std::string note = noteOf(f.bytes, f.name);
        EXPECT_NE(note.find("parsing needs more than 96 MiB"), std::string::npos)
            << f.what << ": " << note;
    }
}

TEST_F(Limits, RepeatsArePaidForBeforeTheyAreMade) {
    // One repeated cell that would cost more than the cap is refused before a single copy is
    // made: the charge stops at what the text and the archive took.
    const QByteArray ods = test::hostileFiles()[0].bytes;
    ParseBudget budget;
    EXPECT_THROW(TableDecoder::decodeArchive(ods, budget), ParseLimitError);
    EXPECT_LT(budget.used(), std::int64_t(1) << 20);
}

TEST_F(Limits, CellAtXfd1048576) {
    ParseBudget::setDefaultCap(0);  // the real cap: the sheet is large but fits
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c>"
        "</row><row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>far</t></is></c>"
        "</row></sheetData></worksheet>";
    const test::Entries entries = {{"xl/workbook.xml", kWorkbook},
                                   {"xl/_rels/workbook.xml.rels", kRels},
                                   {"xl/worksheets/sheet1.xml", sheet}};
    const QByteArray zip = test::zipOf(entries);
    const auto check = [](const QList<ExcelSheetInfo>& sheets, const char* who) {
        ASSERT_EQ(sheets.size(), 1) << who;
        EXPECT_EQ(sheets[0].rowCount, 1048576) << who;
        EXPECT_EQ(sheets[0].headers.size(), 16384) << who;
        ASSERT_EQ(sheets[0].rows.size(), 1) << who;
        EXPECT_EQ(sheets[0].rows[0].last(), "far") << who;
        EXPECT_EQ(sheets[0].headers.last(), "列16384") << who;
    };
    check(parseBytes(zip, QStringLiteral("far.xlsx")), "decoder");
    ParseBudget budget;
    check(XlsxZipStrategy().parseAllSheets(zip, {}, budget), "own reader");
}

// Rows of a 200-character text and a number below a header row: the text takes twice the
// room in the rows that it takes in the part.
QByteArray longTextRows(int rows) {
    QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a"
        "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c></row>";
    const QByteArray text(200, 'x');
    for (int r = 2; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + text +
                 "</t></is></c><c r=\"B" + n + "\"><v>2</v></c></row>";
    }
    return sheet + "</sheetData></worksheet>";
}

TEST_F(Limits, ASheetPastTheCapIsNamedWithItsRows) {
    // The part itself fits under the cap; its cells do not.
    ParseBudget::setDefaultCap(std::int64_t(8) << 20);
    const QByteArray xlsx = test::zipOf({{"xl/workbook.xml", kWorkbook},
                                         {"xl/_rels/workbook.xml.rels", kRels},
                                         {"xl/worksheets/sheet1.xml", longTextRows(20'000)}});
    QByteArray csv = "a,b,c\n";
    for (int i = 1; i < 400'000; ++i) csv += "1,2,3\n";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* name;
        const char* note;
    } cases[] = {
        // The decoder's refusal is final: the own reader would meet the same cells.
        {"xlsx", xlsx, "big.xlsx",
         "无法解析 Excel 文件（table_decoder: sheet \"S\" too large (20000 rows): parsing needs "
         "more than 8 MiB）"},
        {"csv", csv, "big.csv",
         "无法解析 Excel 文件（table_decoder: sheet \"Sheet1\" too large (400000 rows): parsing "
         "needs more than 8 MiB）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noteOf(c.bytes, QString::fromUtf8(c.name)), c.note) << c.what;
        try {
            parseBytes(c.bytes, QString::fromUtf8(c.name));
        } catch (const ExcelParseException& e) {
            EXPECT_EQ(e.reason(), ExcelParseException::Reason::tooLarge) << c.what;
            EXPECT_EQ(e.limit(), std::int64_t(8) << 20) << c.what;
        }
    }
}

// One long text shared by every row: the shared-string table holds it once, and so do the
// rows, so it is paid for once, in the parse's budget and in the result cache's count.
TEST_F(Limits, ASharedTextIsPaidForOnce) {
    ParseBudget::setDefaultCap(std::int64_t(8) << 20);
    const QByteArray strings = "<sst><si><t>Note</t></si><si><t>Id</t></si><si><t>" +
                               QByteArray(2000, 'x') + "</t></si></sst>";
    QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
        "<c r=\"B1\" t=\"s\"><v>1</v></c></row>";
    // Charged at every cell, the text alone would be 3000 × 4 KB: past the 8 MiB cap.
    for (int r = 2; r <= 3001; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>2</v></c><c r=\"B" + n +
                 "\"><v>" + n + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const QByteArray xlsx = test::zipOf({{"xl/workbook.xml", kWorkbook},
                                         {"xl/_rels/workbook.xml.rels", kRels},
                                         {"xl/sharedStrings.xml", strings},
                                         {"xl/worksheets/sheet1.xml", sheet}});
    const auto sheets = parseBytes(xlsx, QStringLiteral("shared.xlsx"));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets[0].columnCount) << "read by the decoder";
    ASSERT_EQ(sheets[0].rows.size(), 3000);
    EXPECT_EQ(sheets[0].rows.cell(2999, 0).size(), 2000);
    EXPECT_LT(footprintOf(sheets), std::int64_t(512) << 10);
    ParseBudget budget;
    const auto own = XlsxZipStrategy().parseAllSheets(xlsx, {}, budget);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].rows.size(), 3000);
}

// The decoder reads every sheet the workbook lists, the own reader only the worksheet parts:
// the own reader would read this file, but a refusal for memory is final, so it is never
// asked (no note of its own), while a refusal on the format leaves it its try.
TEST_F(Limits, AMemoryRefusalIsFinal) {
    ParseBudget::setDefaultCap(std::int64_t(8) << 20);
    const QByteArray workbook =
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"><sheets><sheet name=\"Big\" sheetId=\"1\" r:id=\"rId2\"/><sheet "
        "name=\"S\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/worksheet\" Target=\"big.xml\"/></Relationships>";
    const QByteArray xlsx = test::zipOf(
        {{"xl/workbook.xml", workbook},
         {"xl/_rels/workbook.xml.rels", rels},
         {"xl/big.xml", longTextRows(20'000)},
         {"xl/worksheets/sheet1.xml",
          "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is>"
          "</c></row><row r=\"2\"><c r=\"A2\"><v>7</v></c></row></sheetData></worksheet>"}});
    try {
        parseBytes(xlsx, QStringLiteral("two.xlsx"));
        ADD_FAILURE() << "parsed";
    } catch (const ExcelParseException& e) {
        EXPECT_EQ(e.message(),
                  "无法解析 Excel 文件（table_decoder: sheet \"Big\" too large (20000 rows): "
                  "parsing needs more than 8 MiB）");
        EXPECT_EQ(e.reason(), ExcelParseException::Reason::tooLarge);
        EXPECT_EQ(e.sheet(), "Big");
    }
    ParseBudget budget;
    const auto own = XlsxZipStrategy().parseAllSheets(xlsx, {}, budget);
    ASSERT_EQ(own.size(), 1) << "the own reader alone reads it";
    EXPECT_EQ(own[0].name, "S");

    // The same file with the big part's rows unnumbered: the decoder refuses the format, and
    // the own reader reads it.
    QByteArray unnumbered = longTextRows(20'000);
    unnumbered.replace(QByteArray("<row r="), QByteArray("<row x="));
    const QByteArray format = test::zipOf(
        {{"xl/workbook.xml", workbook},
         {"xl/_rels/workbook.xml.rels", rels},
         {"xl/big.xml", unnumbered},
         {"xl/worksheets/sheet1.xml",
          "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is>"
          "</c></row><row r=\"2\"><c r=\"A2\"><v>7</v></c></row></sheetData></worksheet>"}});
    const auto sheets = parseBytes(format, QStringLiteral("two.xlsx"));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].name, "S");
    EXPECT_FALSE(sheets[0].columnCount) << "the own reader's";
    EXPECT_EQ(sheets[0].rows.value(0), QStringList{"7"});
}

// A workbook of `sheets` sheets, sheet i pointing at part targets[i % targets.size()].
QByteArray workbookOfSheets(int sheets, const std::vector<QByteArray>& targets) {
    QByteArray book =
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"><sheets>";
    QByteArray rels = "<Relationships>";
    for (int i = 0; i < sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"" +
                targets[size_t(i) % targets.size()] + "\"/>";
    }
    return book + "</sheets></workbook>" + rels + "</Relationships>";
}

// A part of a header and one row, padded with spaces to 1 MiB.
BombEntry paddedPart(const std::string& name) {
    return {name,
            "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is>"
            "</c></row><row r=\"2\"><c r=\"A2\"><v>7</v></c></row>",
            QByteArray(1 << 16, ' '), 16, "</sheetData></worksheet>"};
}

TEST_F(Limits, SheetsThatShareAPartInflateItOnce) {
    // 300 sheets point at one part of 1 MiB: inflated for each, it would be 300 MiB, past the
    // 96 MiB cap counted over the whole file.
    const QByteArray both = workbookOfSheets(300, {"worksheets/sheet1.xml"});
    const qsizetype split = both.indexOf("<Relationships>");
    const QByteArray zip = test::bombZip({plain("xl/workbook.xml", both.first(split)),
                                          plain("xl/_rels/workbook.xml.rels", both.mid(split)),
                                          paddedPart("xl/worksheets/sheet1.xml")});
    EXPECT_LT(zip.size(), 64 << 10);
    ParseBudget budget;
    const auto decoded = TableDecoder::decodeArchive(zip, budget, true);
    ASSERT_EQ(decoded.size(), 300u);
    EXPECT_LT(budget.inflated(), std::int64_t(2) << 20) << "the part inflated once";
    const auto sheets = parseBytes(zip, QStringLiteral("shared.xlsx"));
    ASSERT_EQ(sheets.size(), 300);
    EXPECT_EQ(sheets[299].name, "S299");
    EXPECT_EQ(sheets[299].rows.value(0), QStringList{"7"});
    EXPECT_EQ(sheets[299].headers, QStringList{"h"});
    // The sheets share their rows: held, and counted for the cache, once.
    EXPECT_LT(footprintOf(sheets), 16 << 10);
}

TEST_F(Limits, PartsLetGoOfAreGivenBack) {
    // 120 parts of 1 MiB, each well under the cap and let go of after its sheet: together
    // they inflate to more than the 96 MiB cap, but no more than one is held at a time, and the
    // workbook opens in both readers.
    std::vector<QByteArray> targets;
    std::vector<BombEntry> entries;
    for (int i = 0; i < 120; ++i) {
        const QByteArray part = "worksheets/sheet" + QByteArray::number(i) + ".xml";
        targets.push_back(part);
        // Each its own value: parts of the same bytes would be read once.
        BombEntry padded = paddedPart("xl/" + part.toStdString());
        padded.prefix.replace("<v>7</v>", "<v>" + QByteArray::number(i) + "</v>");
        entries.push_back(padded);
    }
    const QByteArray both = workbookOfSheets(120, targets);
    const qsizetype split = both.indexOf("<Relationships>");
    entries.push_back(plain("xl/workbook.xml", both.first(split)));
    entries.push_back(plain("xl/_rels/workbook.xml.rels", both.mid(split)));
    const QByteArray zip = test::bombZip(entries);
    const auto sheets = parseBytes(zip, QStringLiteral("parts.xlsx"));
    ASSERT_EQ(sheets.size(), 120);
    EXPECT_EQ(sheets[119].rows.value(0), QStringList{"119"});
    ParseBudget budget;
    EXPECT_EQ(XlsxZipStrategy().parseAllSheets(zip, {}, budget).size(), 120);
    EXPECT_LE(budget.inflated(), std::int64_t(2) << 20);
}

// A csv of 20,000 rows of 200 fields with the first three filled. While it is read, room is
// reserved for a cell at every separator (16 MB of cell ends); what the rows hold after the
// read is three cells a row, and that is what the parse keeps charged and the result cache
// counts.
TEST_F(Limits, ASparseCsvCountsWhatItHolds) {
    const QByteArray blanks(197, ',');
    QByteArray csv = "Id,Name,Code" + blanks + '\n';
    for (int r = 0; r < 20'000; ++r) csv += QByteArray::number(r) + ",n,c" + blanks + '\n';
    for (const bool fromFile : {false, true}) {
        ParseBudget budget;
        QBuffer device(&csv);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        const auto sheets =
            fromFile ? TableParserStrategy().parseCsv(device, budget)
                     : TableParserStrategy().parseAllSheets(csv, QStringLiteral("s.csv"), budget);
        ASSERT_EQ(sheets.size(), 1);
        ASSERT_EQ(sheets[0].rows.size(), 20'000);
        EXPECT_EQ(sheets[0].headers.size(), 200);
        EXPECT_EQ(sheets[0].rows.at(19'999).mid(0, 3), (QStringList{"19999", "n", "c"}));
        // 20,000 rows of three cell ends, a row start and 7 characters: about 0.6 MB.
        EXPECT_LT(footprintOf(sheets), std::int64_t(1) << 20) << fromFile;
        EXPECT_LT(budget.used(), std::int64_t(2) << 20) << fromFile;
    }
}

// A cell of a million runs of 1024 spaces: 22 MB of XML for a text of 2 GB, refused as its
// room is charged, before it is made.
TEST_F(Limits, OdsSpacesAreChargedAsTheTextGrows) {
    const QByteArray ods = test::odsOf(
        "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type="
        "\"string\"><text:p>h</text:p></table:table-cell></table:table-row><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>" +
        QByteArray("<text:s text:c=\"1024\"/>").repeated(1'000'000) +
        "</text:p></table:table-cell></table:table-row></table:table>");
    ParseBudget budget;
    EXPECT_THROW(TableDecoder::decodeArchive(ods, budget), ParseLimitError);
    EXPECT_LE(budget.used(), kCap);
    EXPECT_NE(noteOf(ods, QStringLiteral("spaces.ods")).find("parsing needs more than 96 MiB"),
              std::string::npos);
    // Runs of spaces that wait for the text after them still land where they stood: between
    // words, before a tab, at a paragraph's end and alone (the ends trimmed as cells are).
    const QByteArray mixed = test::odsOf(
        "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type="
        "\"string\"><text:p>h</text:p></table:table-cell><table:table-cell office:value-type="
        "\"string\"><text:p>g</text:p></table:table-cell></table:table-row><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"3\"/>b"
        "<text:s/><text:tab/>c<text:s text:c=\"2\"/></text:p><text:p><text:s text:c=\"2\"/>"
        "</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>"
        "<text:s text:c=\"4\"/></text:p></table:table-cell></table:table-row></table:table>");
    const auto sheets = parseBytes(mixed, QStringLiteral("mixed.ods"));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].rows.value(0), (QStringList{"a   b \tc", ""}));
}

TEST_F(Limits, TheOwnReaderRefusesCellsItCannotHoldBeforeMakingThem) {
    // 3 million cells without references (the decoder refuses the format): a 45 MB part whose
    // cells would take 120 MB at the least, past the 96 MiB cap.
    const QByteArray zip =
        test::bombZip({plain("xl/workbook.xml", kWorkbook),
                       plain("xl/_rels/workbook.xml.rels", kRels),
                       {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>",
                        "<row>" + QByteArray("<c><v>1</v></c>").repeated(1000) + "</row>", 3000,
                        "</sheetData></worksheet>"}});
    ParseBudget budget;
    try {
        XlsxZipStrategy().parseAllSheets(zip, {}, budget);
        ADD_FAILURE() << "parsed";
    } catch (const SheetTooLargeError& e) {
        EXPECT_EQ(e.sheet(), "S");
    }
    // What stays charged is the part alone: no cell was made, and the part stopped inflating
    // once the cells counted in it passed the cap.
    EXPECT_LT(budget.used(), std::int64_t(64) << 20);
    EXPECT_LT(budget.inflated(), std::int64_t(40) << 20);
    // The decoder wants a reference on every row: it refuses the format at the first row,
    // without inflating the part, so the file's part inflates once across both readers.
    ParseBudget decoder;
    EXPECT_THROW(TableDecoder::decodeArchive(zip, decoder, true), TableDecoderError);
    EXPECT_LT(decoder.inflated(), std::int64_t(1) << 20);
    // What looks like an unnumbered row but is none leaves the part to the full read.
    for (const char* head :
         {"<?xml version=\"1.0\"?><!-- <row> --><worksheet><sheetData>",
          "<worksheet><cols><col min=\"1\"/></cols><sheetData>", "<worksheet><sheetData><rows/>"}) {
        const QByteArray part = QByteArray(head) +
                                "<row spans=\"1>2\" r=\"1\"><c s='0' r=\"A1\"><v>7</v></c>"
                                "</row><row\tr = \"2\"><c\nr=\"A2\"><v>8</v></c></row>"
                                "</sheetData></worksheet>";
        ParseBudget read;
        const auto sheets =
            TableDecoder::decodeArchive(test::zipOf({{"xl/workbook.xml", kWorkbook},
                                                     {"xl/_rels/workbook.xml.rels", kRels},
                                                     {"xl/worksheets/sheet1.xml", part}}),
                                        read, true);
        ASSERT_EQ(sheets.size(), 1u) << head;
        EXPECT_EQ(sheets[0].rowCount, 2) << head;
    }
    const struct {
        const char* xml;
        std::int64_t perRow, cells;
    } counts[] = {
        {"<row r=\"1\"><c/><c r=\"B1\"><v>1</v></c><col/><cfRule/></row><row><c>", 16384, 3},
        {"<row><c/><c/><c/></row><row>\n<c\t/></row>", 2, 3},
        {"<rows><c/><c/>", 1, 1},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(countXmlCells(c.xml, c.perRow), c.cells) << c.xml;
        // Fed as it inflates, cut anywhere: the same count.
        const QByteArrayView xml(c.xml);
        for (qsizetype cut = 1; cut < xml.size(); ++cut) {
            XmlCellCounter counter(c.perRow);
            for (qsizetype upTo = cut; upTo < xml.size(); upTo += cut)
                counter.feed(xml.first(upTo), false);
            counter.feed(xml, true);
            EXPECT_EQ(counter.cells(), c.cells) << c.xml << " in pieces of " << cut;
        }
    }
}

TEST_F(Limits, CellsPastTheLastRowOrColumnAreCounted) {
    ParseBudget::setDefaultCap(0);
    // Three values past XFD or row 1048576; a styled blank cell past XFD holds nothing lost.
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c>"
        "<c r=\"XFE1\"><v>1</v></c><c r=\"XFF1\" s=\"1\"/></row><row r=\"2\"><c r=\"A2\"><v>2"
        "</v></c></row><row r=\"1048577\"><c r=\"A1048577\"><v>3</v></c><c r=\"B1048577\"><v>4"
        "</v></c></row></sheetData></worksheet>";
    const QByteArray xlsx = test::zipOf({{"xl/workbook.xml", kWorkbook},
                                         {"xl/_rels/workbook.xml.rels", kRels},
                                         {"xl/worksheets/sheet1.xml", sheet}});
    // Blank fields up to XFD, then two values past it.
    const QByteArray wide = "h\n2" + QByteArray(16'384, ',') + "v,v";
    const QByteArray ods = test::zipOf(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"content.xml",
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:"
          "1.0\" xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:text=\""
          "urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
          "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type="
          "\"string\"><text:p>h</text:p></table:table-cell></table:table-row><table:table-row>"
          "<table:table-cell office:value-type=\"float\" office:value=\"2\"/><table:table-cell "
          "table:number-columns-repeated=\"16383\"/><table:table-cell table:number-columns-"
          "repeated=\"3\" office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
          "</table:table-row></table:table></office:spreadsheet></office:body>"
          "</office:document-content>"}});
    // A record can name a column up to 65535; two texts past XFD and an empty one.
    const QByteArray xls = test::compoundFile(test::workbookStream(
        {}, {{"S", test::record(0x0204, test::cell(0, 0) + test::text8("h")) +
                       test::record(0x0204, test::cell(1, 0) + test::text8("2")) +
                       test::record(0x0204, test::cell(1, 16'384) + test::text8("v")) +
                       test::record(0x0204, test::cell(1, 40'000) + test::text8("w")) +
                       test::record(0x0204, test::cell(1, 16'385) + test::text8(""))}}));
    const QByteArray xml =
        "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"S\"><Table>"
        "<Row><Cell><Data ss:Type=\"String\">h</Data></Cell></Row><Row><Cell><Data ss:Type="
        "\"String\">2</Data></Cell><Cell ss:Index=\"16385\"><Data ss:Type=\"String\">v</Data>"
        "</Cell><Cell><Data ss:Type=\"String\">w</Data></Cell><Cell/></Row></Table></Worksheet>"
        "</Workbook>";
    const QByteArray html =
        "<html><body><table><tr><td>h</td></tr><tr><td>2</td><td colspan=\"16383\"></td><td>v"
        "</td><td>w</td><td></td></tr></table></body></html>";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* name;
        std::int64_t leftOut;
    } cases[] = {
        {"xlsx", xlsx, "far.xlsx", 3},
        {"csv two fields past XFD", wide, "wide.csv", 2},
        {"ods repeat past XFD", ods, "wide.ods", 3},
        {"xls records past XFD", xls, "wide.xls", 2},
        {"XML 2003 cells past XFD", xml, "wide.xml", 2},
        {"HTML cells past XFD", html, "wide.html", 2},
    };
    for (const auto& c : cases) {
        const auto sheets = parseBytes(c.bytes, QString::fromUtf8(c.name));
        ASSERT_EQ(sheets.size(), 1) << c.what;
        EXPECT_EQ(sheets[0].cellsLeftOut, c.leftOut) << c.what;
        // No blank columns past XFD stand in for them.
        EXPECT_LE(sheets[0].headers.size(), 16384) << c.what;
        EXPECT_LE(sheets[0].columnCount.value_or(0), 16384) << c.what;
        ASSERT_EQ(sheets[0].rows.size(), 1) << c.what;
        EXPECT_EQ(sheets[0].rows.cell(0, 0).toString(), "2") << c.what;
    }
    ParseBudget budget;
    const auto own = XlsxZipStrategy().parseAllSheets(xlsx, {}, budget);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].cellsLeftOut, 3);
    EXPECT_EQ(own[0].rowCount, 2);
}

// The text readers number rows as they come: those past row 1048576 are counted, not kept.
TEST_F(Limits, RowsPastTheLastRowAreCounted) {
    ParseBudget::setDefaultCap(0);
    constexpr int kRows = 1'048'576 + 2;
    QByteArray html = "<table>",
               xml =
                   "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:"
                   "spreadsheet\"><Worksheet><Table>";
    html.reserve(kRows * 20);
    xml.reserve(kRows * 40);
    html += "<tr><td>h</td></tr>";
    xml += "<Row><Cell><Data>h</Data></Cell></Row>";
    for (int i = 1; i < kRows; ++i) {
        html += "<tr><td>1</td></tr>";
        xml += "<Row><Cell><Data>1</Data></Cell></Row>";
    }
    html += "</table>";
    xml += "</Table></Worksheet></Workbook>";
    for (const auto& [bytes, name] : {std::pair{html, QStringLiteral("rows.html")},
                                      std::pair{xml, QStringLiteral("rows.xml")}}) {
        const auto sheets = parseBytes(bytes, name);
        ASSERT_EQ(sheets.size(), 1) << name.toStdString();
        EXPECT_EQ(sheets[0].rowCount, 1'048'576) << name.toStdString();
        EXPECT_EQ(sheets[0].rows.size(), 1'048'575) << name.toStdString();
        EXPECT_EQ(sheets[0].cellsLeftOut, 2) << name.toStdString();
    }
}

TEST_F(Limits, TwoMillionSharedStringsFit) {
    ParseBudget::setDefaultCap(0);
    QByteArray strings = "<sst>";
    for (int i = 0; i < 2'000'000; ++i) strings += "<si><t>s" + QByteArray::number(i) + "</t></si>";
    strings += "</sst>";
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1999999</v></c></row></sheetData></worksheet>";
    const QByteArray zip = test::zipOf({{"xl/workbook.xml", kWorkbook},
                                        {"xl/_rels/workbook.xml.rels", kRels},
                                        {"xl/sharedStrings.xml", strings},
                                        {"xl/worksheets/sheet1.xml", sheet}});
    for (bool own : {false, true}) {
        ParseBudget budget;
        const auto sheets = own ? XlsxZipStrategy().parseAllSheets(zip, {}, budget)
                                : parseBytes(zip, QStringLiteral("many.xlsx"));
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets[0].rows.value(0), QStringList{"s1999999"}) << own;
    }
}

TEST_F(Limits, SharedStringsPastTheCapAreRefusedBeforeAnyIsMade) {
    // Each one-letter string keeps its place, its run and a block of its own: a million and a
    // half pass the 96 MiB cap, while the table itself inflates to 25 MB.
    const auto table = [](int thousands, const QByteArray& unit) {
        return test::bombZip({
            plain("xl/workbook.xml", kWorkbook),
            plain("xl/_rels/workbook.xml.rels", kRels),
            plain("xl/worksheets/sheet1.xml",
                  "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                  "</row></sheetData></worksheet>"),
            {"xl/sharedStrings.xml", "<sst>", unit.repeated(1000), thousands, "</sst>"},
        });
    };
    for (const QByteArray& unit : {QByteArray("<si><t>s</t></si>"),
                                   QByteArray("<si><t xml:space=\"preserve\">s</t></si>")}) {
        const std::int64_t before = TableDecoder::sharedStringsMade();
        ParseBudget budget;
        EXPECT_THROW(TableDecoder::decodeArchive(table(1500, unit), budget, true), ParseLimitError)
            << unit.constData();
        EXPECT_EQ(TableDecoder::sharedStringsMade(), before) << unit.constData();
        const std::string note = noteOf(table(1500, unit), QStringLiteral("strings.xlsx"));
        EXPECT_NE(note.find("table_decoder: parsing needs more than 96 MiB"), std::string::npos)
            << note;
    }
    // A tenth of them fit, and are made.
    const std::int64_t before = TableDecoder::sharedStringsMade();
    ParseBudget budget;
    const auto sheets = TableDecoder::decodeArchive(table(150, "<si><t>s</t></si>"), budget, true);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(TableDecoder::sharedStringsMade() - before, 150'000);
}

TEST_F(Limits, UnclosedTagsEndTheScan) {
    QByteArray many;
    while (many.size() < (1 << 20)) many += "<Worksheet<row<c<table<tr<td";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* name;
    } cases[] = {
        {"html", "<html>" + many, "a.html"},
        {"xml 2003", "<?xml version=\"1.0\"?><Workbook>" + many, "a.xml"},
        {"xlsx rows and cells",
         test::zipOf({{"xl/workbook.xml", kWorkbook},
                      {"xl/_rels/workbook.xml.rels", kRels},
                      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>" + many}}),
         "a.xlsx"},
    };
    for (const auto& c : cases)
        EXPECT_NE(noteOf(c.bytes, QString::fromUtf8(c.name)).find("解析成功但无有效数据"),
                  std::string::npos)
            << c.what;
}

TEST_F(Limits, OversizedInputIsRefused) {
    EXPECT_THROW(readBytes(ExcelBytesSource{QByteArray(kMaxInputBytes + 1, 'a'), {}}),
                 ExcelParseException);
}

}  // namespace
}  // namespace qm::sheets
