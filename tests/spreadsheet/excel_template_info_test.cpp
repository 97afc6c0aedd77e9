/*
 * Checks how ExcelTemplateInfo and ExcelBinding go to and from JSON, and how PatternModelExcelExt
 * derives both from a parsed template. Reading forgives missing fields and odd entries inside
 * lists, but throws JsonTypeError when a field itself has the wrong kind. In a template, the
 * spreadsheet as a whole comes from excelItem, while each binding comes from the excelDataItem of
 * one text element. The tests share no state, so they can run in any order.
 */
#include "spreadsheet/excel_template_info.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::spreadsheet;

namespace {

Json J(const char* text) {
    return Json::parse(text);
}

TEST(ExcelTemplateInfoTest, ReadsTheSelection) {
    // The object form of sheetName carries both names. The numeric fileId is read as text, and
    // fileName is not in the input at all: it is taken from the last segment of filePath.
    const auto info = ExcelTemplateInfo::fromProJson(J(R"({
        "filePath": "https://cdn.example/x/prices.xlsx", "fileId": 31,
        "sheetName": {"originName": "Sheet1", "displayName": "Prices"},
        "selectedRow": 1.9, "selectedRows": [2, -1, 3.7, "x", 1e300],
        "selectedColumns": ["A", "", {"originName": "", "displayName": "Price"}, null, 7]})"));
    EXPECT_EQ(info.filePath, "https://cdn.example/x/prices.xlsx");
    EXPECT_EQ(info.fileName, "prices.xlsx");
    EXPECT_EQ(info.fileId, "31");
    EXPECT_EQ(info.sheetName, "Sheet1");
    EXPECT_EQ(info.sheetDisplayName, "Prices");
    // Fractions are cut, not rounded: 1.9 gives 1.
    EXPECT_EQ(info.selectedRow, 1);
    // Entries that are no usable row number are skipped without failing the list: -1 is negative,
    // "x" is text and 1e300 is far beyond 64 bits. 3.7 is cut to 3.
    EXPECT_EQ(info.selectedRows, (QList<std::int64_t>{2, 3}));
    // An object with an empty originName falls back to its displayName, the number 7 becomes text,
    // and the empty string and null are dropped.
    EXPECT_EQ(info.selectedColumns, (QStringList{"A", "Price", "7"}));
    EXPECT_TRUE(info.isNotEmpty());
}

TEST(ExcelTemplateInfoTest, EmptyAndPlainValues) {
    const auto empty = ExcelTemplateInfo::fromProJson(J("{}"));
    EXPECT_EQ(empty, ExcelTemplateInfo{});
    EXPECT_FALSE(empty.isNotEmpty());

    // A sheetName given as a plain string sets the name and leaves the display name empty. A path
    // without a slash is the file name as it stands.
    const auto plain = ExcelTemplateInfo::fromProJson(
        J(R"({"sheetName": "S", "fileId": "f-1", "filePath": "a.xlsx"})"));
    EXPECT_EQ(plain.sheetName, "S");
    EXPECT_EQ(plain.sheetDisplayName, "");
    EXPECT_EQ(plain.fileName, "a.xlsx");
}

TEST(ExcelTemplateInfoTest, WrongKindsFail) {
    // Unlike entries inside a list, these fail the whole read. 1e30 is a number but does not fit
    // the 64-bit row, so selectedRow throws where selectedRows would skip it.
    for (const char* doc :
         {R"({"filePath": 5})", R"({"selectedRow": "1"})", R"({"selectedRows": 1})",
          R"({"selectedColumns": {}})", R"({"selectedRow": 1e30})", "[]"}) {
        EXPECT_THROW(ExcelTemplateInfo::fromProJson(J(doc)), JsonTypeError) << doc;
    }
}

TEST(ExcelTemplateInfoTest, WrittenInOrderAndReadBack) {
    // sheetDisplayName is left empty on purpose, to reach the fallback checked below.
    ExcelTemplateInfo info;
    info.fileId = "9";
    info.filePath = "https://cdn.example/s.xlsx";
    info.fileName = "s.xlsx";
    info.sheetName = "Data";
    info.selectedRow = 1;
    info.selectedRows = {3, 8, 12};
    info.selectedColumns = {"Name", "Price"};
    const Json j = info.toProJson();
    // Comparing the dumped text pins the key order as well as the values. fileName is not written,
    // since reading derives it again from filePath.
    EXPECT_EQ(
        json::dump(j),
        R"({"filePath":"https://cdn.example/s.xlsx","fileId":"9","sheetName":{"originName":"Data","displayName":"Data"},)"
        R"("selectedRow":1,"selectedRows":[3,8,12],"selectedColumns":["Name","Price"]})");
    // An empty shown name is written as the name itself and read back so.
    auto expected = info;
    expected.sheetDisplayName = "Data";
    EXPECT_EQ(ExcelTemplateInfo::fromProJson(j), expected);
}

TEST(ExcelTemplateInfoTest, BindingsFromCells) {
    // The expected originColumnName is filled just where the two names differ and both are given:
    // "col_3" shown as "Price" keeps both, while "A" shown as "A" keeps one. Without a usable name
    // there is no binding.
    struct Case {
        const char* item;
        std::optional<ExcelBinding> expected;
    } cases[] = {
        {R"({"cellName": {"originName": "A", "displayName": "A"}})",
         ExcelBinding{"e", "A", "", true}},
        {R"({"cellName": {"originName": "Price", "displayName": ""}})",
         ExcelBinding{"e", "Price", "", true}},
        {R"({"cellName": {"originName": "col_3", "displayName": "Price"}, "showCellName": false})",
         ExcelBinding{"e", "Price", "col_3", false}},
        {R"({"cellName": "B"})", ExcelBinding{"e", "B", "", true}},
        {R"({"cellName": {"originName": "", "displayName": ""}})", std::nullopt},
        {R"({"fileId": "1"})", std::nullopt},
        {R"(5)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExcelTemplateInfo::bindingFromExcelDataItem(J(c.item), "e"), c.expected)
            << c.item;
    }
    // A showCellName that is not a boolean throws, whereas a missing one counts as true.
    EXPECT_THROW(ExcelTemplateInfo::bindingFromExcelDataItem(
                     J(R"({"cellName": "A", "showCellName": 1})"), "e"),
                 JsonTypeError);
}

TEST(ExcelTemplateInfoTest, BindingJson) {
    const ExcelBinding b{"e1", "Price", "col_3", false};
    EXPECT_EQ(
        json::dump(b.toJson()),
        R"({"drawItemId":"e1","columnName":"Price","originColumnName":"col_3","showColumnName":false})");
    EXPECT_EQ(ExcelBinding::fromJson(b.toJson()), b);
    EXPECT_EQ(ExcelBinding::fromJson(J("{}")), (ExcelBinding{"", "", "", true}));
    EXPECT_THROW(ExcelBinding::fromJson(J(R"({"columnName": 3})")), JsonTypeError);
}

TEST(ExcelTemplateInfoTest, FromTheTemplateDocument) {
    const auto m = model::PatternModel::fromJson(J(R"({
        "canvasInfo": {},
        "excelItem": {"filePath": "https://cdn.example/s.xlsx", "fileId": "9", "sheetName": "Data"},
        "drawInfo": [
            {"id": "t2", "editType": 0, "textItem": {"content": "x",
             "excelDataItem": {"fileId": "9", "sheetName": {"originName": "Data", "displayName": "Data"}, "cellName": {"originName": "B", "displayName": "B"}}}},
            {"id": "t1", "editType": 0, "textItem": {"content": "y",
             "excelDataItem": {"fileId": "9", "sheetName": {"originName": "Data", "displayName": "Data"}, "cellName": {"originName": "", "displayName": ""}}}},
            {"id": "t3", "editType": 0, "textItem": {"content": "z",
             "excelDataItem": {"fileId": "9", "sheetName": {"originName": "Data", "displayName": "Data"}, "cellName": {"originName": "A", "displayName": "Name"},
                               "showCellName": false}}}]})"));
    // Bindings follow the order of drawInfo, not of the ids. t1 is left out because both of its
    // cell names are empty, although it has an excelDataItem.
    EXPECT_EQ(PatternModelExcelExt::excelBindingList(m),
              (QList<ExcelBinding>{{"t2", "B", "", true}, {"t3", "Name", "A", false}}));
    const auto info = PatternModelExcelExt::excelTemplateInfo(m);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileName, "s.xlsx");
    EXPECT_EQ(info->sheetName, "Data");

    // The elements of the copy still hold their excelDataItem, so this shows that excelItem alone
    // decides whether there is a template info.
    auto without = m;
    without.excelItem.reset();
    EXPECT_FALSE(PatternModelExcelExt::excelTemplateInfo(without));
}

}  // namespace
