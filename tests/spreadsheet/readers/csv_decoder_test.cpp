/*
 * Holds csv decoding to an outside measure, Python's csv module run as a child process, and then
 * to fixed rows and failure messages. The first test calls TableDecoder::decodeCsv directly, once
 * for a grid of cells and once for finished rows, and wants both to agree. The other tests go in
 * through parseBytes or parseSource, where the file's name matters as well as its bytes. denseRows
 * fills the grid out so that it can be set beside Python's padded lists.
 */
#include <gtest/gtest.h>

#include "readers_test_support.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/table_decoder.h"

namespace qm::sheets {
namespace {

// Rows as strings, each as long as the sheet's column count.
std::vector<std::vector<std::string>> denseRows(const DecodedSheet& s) {
    // A place with no cell in the grid keeps the empty string it starts with. rowCount and
    // columnCount must cover every index in the grid, since the writes below are not
    // bounds-checked.
    std::vector<std::vector<std::string>> out(size_t(s.rowCount),
                                              std::vector<std::string>(size_t(s.columnCount)));
    // std::get throws when a cell holds anything but a QString, so a csv value turned into a
    // number would fail the test too.
    for (const auto& [r, row] : s.grid.rows)
        for (const auto& [c, v] : row.cells)
            out[size_t(r)][size_t(c)] = std::get<QString>(v).toStdString();
    return out;
}

// Python's csv module reads every text; blank lines, and empty rows at the end, are left out
// as the decoder does.
TEST(CsvDecoder, AgreesWithPythonCsv) {
    // An unclosed quote takes the rest of the text: in the sixth one the second row is a single
    // field running from unclosed to the end, line breaks included, padded to two columns.
    const std::vector<std::string> texts = {
        "Name,Age\nAnn,7\n",
        "Name,Who\n1,\"Smith, John\"\n2,plain\n",
        "a,b\r\n\"say \"\"hi\"\"\",2\r\n",
        "a,b\n\"two\nlines\",x\n",
        "a,b\rc,d\r\n",
        "a,b\n\"unclosed,1\n2,3\n",
        "ab\"c,\"x\"y,\"\"\n",
        "a,b,\n,,\n",
        "\n\n   \na\n\t\n",
        "\xEF\xBB\xBFh1,h2\n\xE5\xBC\xA0\xE4\xB8\x89,\xE4\xB8\x80\n",
        "",
        "last,line,no newline",
        "a\n1,2,3,4\n",
        "\"\"\n",
    };
    // All texts go over as one JSON array, so a single Python run answers them, in the same order.
    Json input = texts;
    // The empty newline argument leaves carriage returns for the csv module to interpret. Rows are
    // padded to the widest one: a above 1,2,3,4 becomes a and three empty strings, the shape
    // denseRows gives.
    const QByteArray out = test::runPython(
        QStringLiteral("-c"),
        {QStringLiteral("import csv,io,json,sys\n"
                        "res=[]\n"
                        "for t in json.load(sys.stdin):\n"
                        "    t=t[1:] if t.startswith('\\ufeff') else t\n"
                        "    rows=[r for r in csv.reader(io.StringIO(t,newline=''))\n"
                        "          if r and not (len(r)==1 and r[0].strip()=='')]\n"
                        "    while rows and all(f=='' for f in rows[-1]): rows.pop()\n"
                        "    w=max([len(r) for r in rows]+[0])\n"
                        "    res.append([r+['']*(w-len(r)) for r in rows])\n"
                        "print(json.dumps(res))\n")},
        QByteArray::fromStdString(input.dump()));
    const Json expected = Json::parse(out.toStdString());
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        ParseBudget budget;
        const auto sheets = TableDecoder::decodeCsv(QByteArray::fromStdString(texts[i]), budget);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, "Sheet1");
        EXPECT_EQ(Json(denseRows(sheets[0])), expected[i]) << texts[i];
        // Rows built as they are read are the rows the grid gives.
        ParseBudget streamed;
        // The third argument asks for finished rows, which arrive in data. This call has a budget
        // of its own, so the first call's charges do not count against it.
        const auto built =
            TableDecoder::decodeCsv(QByteArray::fromStdString(texts[i]), streamed, true);
        ASSERT_EQ(built.size(), 1u);
        ASSERT_TRUE(built[0].data) << texts[i];
        const ExcelSheetInfo fromGrid = sheetOf(sheets[0].name, sheets[0].grid, budget);
        EXPECT_EQ(built[0].data->headers, fromGrid.headers) << texts[i];
        EXPECT_EQ(built[0].data->rows, fromGrid.rows) << texts[i];
        EXPECT_EQ(built[0].rowCount, sheets[0].rowCount) << texts[i];
        EXPECT_EQ(built[0].columnCount, sheets[0].columnCount) << texts[i];
    }
}

// A text of several pieces as it is decoded: fields, quoted line breaks, carriage-return
// line feeds and characters of two to four bytes fall across the pieces' ends.
TEST(CsvDecoder, PiecesReadAsOneText) {
    QByteArray text = "Id,Quoted,Name,Wide\r\n";
    for (int r = 1; text.size() < (3 << 20); ++r) {
        const QByteArray n = QByteArray::number(r);
        // Row 1 ends in a carriage return and line feed, and its quoted field reads say "1", then
        // a line break before more; every third row ends in a line feed alone. The growing number
        // and the zero to six letters of filler vary the row length, so the ends of pieces do not
        // keep meeting the same spot in a row.
        text += n + ",\"say \"\"" + n + "\"\", then\nmore\"," + QByteArray(r % 7, 'a') +
                "\xC3\xA9\xE5\x90\x8D" + n + ",\xF0\x9F\x98\x80" + (r % 3 ? "\r\n" : "\n");
    }
    // This script drops and pads nothing, because each row here has four fields and none is blank.
    const QByteArray out = test::runPython(
        QStringLiteral("-c"),
        {QStringLiteral("import csv,io,json,sys\n"
                        "t=sys.stdin.buffer.read().decode('utf-8')\n"
                        "print(json.dumps(list(csv.reader(io.StringIO(t,newline='')))))\n")},
        text);
    const Json expected = Json::parse(out.toStdString());
    const auto sheets = parseBytes(text, QStringLiteral("pieces.csv"));
    ASSERT_EQ(sheets.size(), 1);
    // Python's list counts the header as a row and rows does not, hence the one added here and in
    // the index below.
    ASSERT_EQ(sheets[0].rows.size() + 1, qsizetype(expected.size()));
    EXPECT_EQ(sheets[0].headers, (QStringList{"Id", "Quoted", "Name", "Wide"}));
    for (qsizetype r = 0; r < sheets[0].rows.size(); ++r) {
        std::vector<std::string> row;
        for (const QString& v : sheets[0].rows[r]) row.push_back(v.toStdString());
        ASSERT_EQ(Json(row), expected[size_t(r) + 1]) << r;
    }
    // Read from its file a piece at a time, as the program opens a csv, it gives the same.
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("pieces.csv")), text);
    const auto fromFile = parseSource(ExcelPathSource{dir.filePath(QStringLiteral("pieces.csv"))});
    ASSERT_EQ(fromFile.size(), 1);
    EXPECT_EQ(fromFile[0].headers, sheets[0].headers);
    EXPECT_EQ(fromFile[0].rows, sheets[0].rows);
    EXPECT_EQ(fromFile[0].rowCount, sheets[0].rowCount);
    // A character cut short at the end is no UTF-8.
    EXPECT_THROW(parseBytes(text + "\xE5\x90", QStringLiteral("cut.csv")), ExcelParseException);
}

TEST(CsvDecoder, QuotedCommaStaysInOneColumn) {
    // The upper-case suffix is still read as csv.
    const auto sheets = parseBytes("Name,Who\n1,\"Smith, John\"\n", QStringLiteral("a.CSV"));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].headers, (QStringList{"Name", "Who"}));
    EXPECT_EQ(sheets[0].rows[0], (QStringList{"1", "Smith, John"}));
    // The header is counted: one header and one data row make 2.
    EXPECT_EQ(sheets[0].rowCount, 2);
    EXPECT_EQ(sheets[0].columnCount, 2);
}

TEST(CsvDecoder, Failures) {
    const struct {
        const char* what;
        // Bytes that contain a NUL need their length given, as the picture's 16 are; a plain
        // literal would end at the first NUL.
        QByteArray bytes;
        // For plain text the suffix decides. The message gives it in lower case, so list.TSV is
        // reported as tsv, and a name without a suffix is reported as text.
        const char* name;
        const char* message;
    } cases[] = {
        {"legacy code page", "\xD0\xD5\xC3\xFB,\xC4\xEA\xC1\xE4\n", "a.csv",
         "无法解析 Excel 文件（table_decoder: Invalid UTF-8 byte sequence）"},
        {"empty file", "", "a.csv", "cannot read a.csv: the file is empty"},
        {"text without a csv name is named by its kind", "a,b\n1,2\n", "a.txt",
         "无法解析 Excel 文件（table_decoder: txt files are not supported: only csv text is "
         "read）"},
        {"tab-separated text", "a\tb\n1\t2\n", "list.TSV",
         "无法解析 Excel 文件（table_decoder: tsv files are not supported: only csv text is "
         "read）"},
        {"text without a suffix", "a;b\n", "export",
         "无法解析 Excel 文件（table_decoder: text files are not supported: only csv text is "
         "read）"},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "a.xlsx",
         "无法解析 Excel 文件（table_decoder: not a spreadsheet）"},
    };
    for (const auto& c : cases) {
        // A parse that returns is itself a failure; either kind of refusal is compared by its
        // whole message, so rewording one means changing the table.
        try {
            parseBytes(c.bytes, QString::fromUtf8(c.name));
            ADD_FAILURE() << c.what;
        } catch (const ExcelParseException& e) {
            EXPECT_EQ(e.message().toStdString(), c.message) << c.what;
        } catch (const SourceReadError& e) {
            // Nothing in it for any reader to try.
            EXPECT_EQ(e.kind(), SourceReadError::Kind::empty) << c.what;
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

}  // namespace
}  // namespace qm::sheets
