/*
 * Checks how raw cell values become a sheet's headers and text rows, stage by stage: format codes
 * are sorted into date, time or number, typed values turn into text, a header row is chosen and
 * its names made unique, and the rows below are stored against a byte budget. Build tests mostly
 * pass literal rows through gridOfRows and on to ExcelSheetBuilder; one fills a Grid by hand to
 * control the row numbers. The SheetRows tests look at the storage itself: its size, sharing
 * between copies and long texts.
 */
#include <gtest/gtest.h>

#include "spreadsheet/readers/excel_sheet_builder.h"
#include "spreadsheet/readers/number_text.h"

namespace qm::sheets {
namespace {

using B = QList<QList<CellValue>>;
const QString S(const char* s) {
    return QString::fromUtf8(s);
}

TEST(NumberFormats, DateAndTimeCodes) {
    using K = FormatKind;
    // A letter counts by its surroundings: m is minutes in mm:ss but months in mmm, and letters
    // inside quotes or in brackets such as [Red] do not count, so "dd"0 stays a number. Bracketed
    // [h] and [mm] are still time codes. A code with both parts, like m/d/yy h:mm, is a date.
    const struct {
        const char* code;
        K kind;
    } cases[] = {
        {"yyyy-mm-dd", K::date},
        {"yyyy\\-mm\\-dd", K::date},
        {"d-mmm-yy", K::date},
        {"[$-409]d-mmm-yy", K::date},
        {"mmm", K::date},
        {"m/d/yy h:mm", K::date},
        {"yyyy\"年\"m\"月\"d\"日\"", K::date},
        {"dd/mm/yyyy;@", K::date},
        {"[$-F800]dddd, mmmm dd, yyyy", K::date},
        {"[DBNum1][$-804]aaaa", K::date},
        {"mm:ss", K::time},
        {"mm:ss.0", K::time},
        {"[h]:mm:ss", K::time},
        {"[mm]", K::time},
        {"h:mm AM/PM", K::time},
        {"h\"时\"mm\"分\"", K::time},
        {"0.00", K::number},
        {"#,##0", K::number},
        {"\"dd\"0", K::number},
        {"\"yy\" 0", K::number},
        {"0%", K::number},
        {"0.00E+00", K::number},
        {"General", K::number},
        {"@", K::number},
        {"[Red]0", K::number},
        {"[>=100]0;0", K::number},
        {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", K::number},
        {"[$\xE2\x82\xAC-2] #,##0.00", K::number},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindOfFormatCode(QString::fromUtf8(c.code)), c.kind) << c.code;
    // Built-in ids, the East Asian ones included; a code given for an id wins.
    EXPECT_EQ(kindOfFormat(14, {}), K::date);
    EXPECT_EQ(kindOfFormat(20, {}), K::time);
    EXPECT_EQ(kindOfFormat(31, {}), K::date);
    EXPECT_EQ(kindOfFormat(32, {}), K::time);
    EXPECT_EQ(kindOfFormat(49, {}), K::number);
    EXPECT_EQ(kindOfFormat(0, {}), K::number);
    // Ids from 164 up are left to the workbook's own codes, so here the kind can only come from
    // the code passed along.
    EXPECT_EQ(kindOfFormat(164, QStringLiteral("0.0")), K::number);
}

TEST(SheetBuilder, CellTexts) {
    // Whole reals lose their decimals and others are rounded to two. 1e20 is past the range of a
    // 64-bit integer, so a whole real cannot be printed by casting it to one. The first serial
    // adds 9 * 60 + 5 = 545 minutes as a fraction of a day and must come out at exactly 09:05:00.
    const struct {
        CellValue value;
        const char* text;
    } cases[] = {
        {std::monostate{}, ""},
        {S("  padded \t"), "padded"},
        {S("\xEF\xBB\xBF"
           "bom"),
         "bom"},
        {std::int64_t(5), "5"},
        {5.0, "5"},
        {2.5, "2.50"},
        {3.14159, "3.14"},
        {-0.5, "-0.50"},
        {1e20, "100000000000000000000"},
        {true, "是"},
        {false, "否"},
        {*SheetDateTime::fromSerial(45352 + (9 * 60 + 5) / 1440.0), "2024-03-01 09:05:00"},
        {*SheetDateTime::fromSerial(45352.5), "2024-03-01 12:00:00"},
        {*SheetDateTime::fromSerial(1), "1899-12-31 00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(convertCellValueToString(c.value).toStdString(), c.text);
    EXPECT_FALSE(SheetDateTime::fromSerial(0));
    // The upper bound applies to the serial with its time of day: 2958465 is accepted, half a day
    // more is refused.
    EXPECT_FALSE(SheetDateTime::fromSerial(2958465.5));
    EXPECT_TRUE(SheetDateTime::fromSerial(2958465));
    EXPECT_EQ(SheetDateTime::fromSerial(2958465)->text(), "9999-12-31 00:00:00");
}

TEST(SheetBuilder, HeadersAreMadeUnique) {
    const QStringList got = ExcelSheetBuilder::makeHeadersUnique(ExcelSheetBuilder::extractHeaders(
        gridOfRows({{S("Name"), S(" "), S("Name"), S("Name")}}).rows[0].second));
    EXPECT_EQ(got, (QStringList{"Name", "列2", "Name(2)", "Name(3)"}));
    // Blanks passed in directly are numbered 2 and 3 although they stand in columns 2 and 4, so
    // the number in a generated name is not the column's position.
    EXPECT_EQ(ExcelSheetBuilder::makeHeadersUnique({"a", "", "b", ""}),
              (QStringList{"a", "列2", "b", "列3"}));
}

TEST(SheetBuilder, HeaderRowChoice) {
    // A row is judged against its own length: the padded title fills one cell of four and loses,
    // while the ragged one fills its whole row and ties. A tie keeps the earlier row, which is why
    // "一" must count as text: as a number it would tie with the row above and give 0.
    const struct {
        const char* what;
        B rows;
        int header;
    } cases[] = {
        {"title row above four headers",
         {{S("Title"), {}, {}, {}},
          {S("A"), S("B"), S("C"), S("D")},
          {S("1"), S("2"), S("3"), S("4")}},
         1},
        {"single-cell title in ragged rows ties and stays",
         {{S("Title")}, {S("A"), S("B")}, {S("1"), S("2")}},
         0},
        {"numbers score lower than texts", {{S("1"), S("2")}, {S("a"), S("b")}}, 1},
        {"Chinese digits look like text", {{S("1"), S("2")}, {S("一"), S("2")}}, 1},
        {"only the first three rows", {{}, {}, {}, {S("a")}}, 0},
        {"negative decimals are numbers", {{S("-1.5"), S("x")}, {S("a"), S("b")}}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExcelSheetBuilder::determineHeaderRow(gridOfRows(c.rows)), c.header) << c.what;
}

TEST(SheetBuilder, RowsUnderHeaders) {
    ParseBudget budget;
    const auto data = ExcelSheetBuilder::processSheetData(gridOfRows({{S("Title")},
                                                                      {S("A"), S("B")},
                                                                      {S("1"), S("2"), S("x"), {}},
                                                                      {{}, S(" ")},
                                                                      {S("only")}}),
                                                          budget);
    ExcelSheetInfo s;
    s.headers = data.headers;
    s.rows = data.rows;
    // The one-cell title ties with the two headers below it and, being first, stays.
    ASSERT_EQ(s.rows.size(), 3);  // the blank row is left out
    EXPECT_EQ(s.keysOf(0), (QStringList{"Title", "额外列1"}));
    EXPECT_EQ(s.rows[0], (QStringList{"A", "B"}));
    // Extra keys depend on the row asked for: one header and four cells need three of them, while
    // the two-cell row above needed one. The trailing empty cell still counts.
    EXPECT_EQ(s.keysOf(1), (QStringList{"Title", "额外列1", "额外列2", "额外列3"}));
    EXPECT_EQ(s.rows[1], (QStringList{"1", "2", "x", ""}));
    EXPECT_EQ(s.rows[2], (QStringList{"only"}));
    const Json j = s.toJson();
    // Keys keep the order they were added in; sorted by name, "columnCount" would come first.
    EXPECT_EQ(j.begin().key(), "name");
    EXPECT_EQ(j["data"][1]["额外列2"], "x");
    EXPECT_TRUE(j["columnCount"].is_null());
}

TEST(SheetBuilder, FirstFilledRowFiveGivesGeneratedHeaders) {
    Grid g;
    g.rowCount = 6;
    g.width = 2;
    // The first filled row has index 4, beyond the three rows looked at for a header, so names are
    // generated and both rows stay data.
    g.rows.push_back({4, GridRow{2, {{0, S("a")}, {1, S("b")}}}});
    g.rows.push_back({5, GridRow{2, {{0, S("c")}}}});
    ParseBudget budget;
    const auto data = ExcelSheetBuilder::processSheetData(g, budget);
    EXPECT_EQ(data.headers, (QStringList{"列1", "列2"}));
    ASSERT_EQ(data.rows.size(), 2);
    EXPECT_EQ(data.rows[0], (QStringList{"a", "b"}));
}

TEST(SheetRows, OneBlockForEveryCell) {
    // 20,000 rows of ten five-character numbers: the rows hold their text and little more.
    QList<QList<CellValue>> rows;
    rows << QList<CellValue>{S("a"), S("b"), S("c"), S("d"), S("e"),
                             S("f"), S("g"), S("h"), S("i"), S("j")};
    for (int r = 0; r < 20'000; ++r) {
        QList<CellValue> row;
        // The remainder keeps each value between 10,000 and 99,999, so five characters a cell. The
        // last one is 10,000 + 199,999 % 90,000 = 29,999.
        for (int c = 0; c < 10; ++c) row << CellValue(std::int64_t(10'000 + (r * 10 + c) % 90'000));
        rows << row;
    }
    ParseBudget budget;
    const auto data = ExcelSheetBuilder::processSheetData(gridOfRows(rows), budget);
    ASSERT_EQ(data.rows.size(), 20'000);
    EXPECT_EQ(data.rows.cell(19'999, 9).toString(), "29999");
    // Two bytes a character give 2,000,000 bytes of text, so the limit below is 3,000,000 +
    // 1,000,000 + 4,096.
    const std::int64_t cells = 200'000, text = 2 * 5 * cells;
    // Four bytes a cell for where it ends; the text's spare room at most half again.
    EXPECT_LE(data.rows.footprint(), text * 3 / 2 + 5 * cells + 4096);
    // The budget must have been charged for at least what the rows hold, or its limit would not
    // bound their memory.
    EXPECT_LE(data.rows.footprint(), budget.used());
}

TEST(SheetRows, CopiesShareTheBlockUntilOneChanges) {
    SheetRows a{{"x", "", "yz"}, {"1"}};
    const SheetRows b = a;
    EXPECT_EQ(a.cell(0, 2).utf16(), b.cell(0, 2).utf16());  // one block
    a.append({"new"});
    EXPECT_EQ(a.size(), 3);
    // Appending to one copy has to detach it first; the other still sees its two rows.
    EXPECT_EQ(b.size(), 2);
    EXPECT_EQ(b, (QList<QStringList>{{"x", "", "yz"}, {"1"}}));
    EXPECT_EQ(b.cellCount(0), 3);
    EXPECT_TRUE(b.cell(0, 1).isEmpty());
    EXPECT_TRUE(b.cell(1, 5).isEmpty());  // past the row's end
    EXPECT_TRUE(b.value(7).isEmpty());    // past the last row
    QStringList seen;
    for (const QStringList& row : a) seen << row.join(u'|');
    EXPECT_EQ(seen, (QStringList{"x||yz", "1", "new"}));
}

TEST(SheetRows, LongTextsAreKeptWholeNotCopied) {
    const QString longText(SheetRows::kSharedFrom, u'x');
    // fromRawData only borrows the buffer, so a row that kept this string as it is would point to
    // freed memory once longText is gone.
    const QString raw = QString::fromRawData(longText.constData(), longText.size());
    SheetRows rows;
    rows.addCell(QStringLiteral("a"));
    rows.addCell(longText);
    rows.addCell(QString());
    rows.addCell(raw);  // points into memory it does not own: copied
    rows.endRow();
    // The row has four cells; reading it back now gives six, the last two empty.
    rows.setMinCells(6);
    EXPECT_EQ(rows.cell(0, 1).data(), longText.constData());  // the string itself
    EXPECT_NE(rows.cell(0, 3).data(), longText.constData());
    EXPECT_EQ(rows[0], (QStringList{"a", longText, "", longText, "", ""}));
    // Both long texts are counted at two bytes a character, the one kept by reference as well as
    // the copied one.
    EXPECT_GE(rows.footprint(), 2 * longText.size() * 2);
}

TEST(SheetBuilder, BudgetStopsTheBuild) {
    QList<QList<CellValue>> rows;
    for (int i = 0; i < 1000; ++i) rows << QList<CellValue>{S("some text"), S("more")};
    // The rows carry about 1,000 * 13 characters * 2 bytes = 26,000 bytes of text, well past this
    // limit, so the build has to throw before it is done.
    ParseBudget budget(10'000);
    EXPECT_THROW(ExcelSheetBuilder::processSheetData(gridOfRows(rows), budget), ParseLimitError);
}

}  // namespace
}  // namespace qm::sheets
