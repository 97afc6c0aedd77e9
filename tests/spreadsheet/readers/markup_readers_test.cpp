/*
 * Feeds small in-memory documents to the SpreadsheetXML and HTML table strategies and compares the
 * sheet names and cell texts that come back with expected tables. The table-driven tests list
 * inputs beside their results and pass each pair to one shared helper, which parses the text and
 * compares sheet by sheet. Two further HTML tests call the code directly, because they are about
 * an exception and about the cost of a large input. Every parse gets its own budget, while the
 * strategy object is reused across the cases of a test.
 */
#include <gtest/gtest.h>

#include "readers_test_support.h"
#include "spreadsheet/readers/markup_strategies.h"

namespace qm::sheets {
namespace {

using Table = std::vector<std::vector<std::string>>;

// Pairs one input document with its expected result. The entries of names and tables belong
// together by position, so both lists need the same length; two empty lists mean that no sheet is
// kept.
struct Case {
    // Streamed into every expectation, since many cases share one test and the label is what tells
    // them apart in a failure.
    const char* what;
    QByteArray text;
    std::vector<std::string> names;  // one per sheet kept
    std::vector<Table> tables;       // headers, then rows, per sheet
};

// Returns void because the fatal ASSERT macros need that. A fatal failure leaves only this
// function, so the caller's loop still goes on to the next case.
void check(const ExcelParseStrategy& strategy, const Case& c) {
    // Created per call, so whatever one document uses up does not count against the next.
    ParseBudget budget;
    const QList<ExcelSheetInfo> sheets = strategy.parseAllSheets(c.text, {}, budget);
    // Has to be fatal: the loop below indexes sheets by the expected count and would run past the
    // end if fewer came back. The cast matches Qt's signed size to the unsigned one of
    // std::vector.
    ASSERT_EQ(size_t(sheets.size()), c.names.size()) << c.what;
    for (size_t i = 0; i < c.names.size(); ++i) {
        EXPECT_EQ(sheets[qsizetype(i)].name.toStdString(), c.names[i]) << c.what;
        // The header row is the first entry of the table, so a sheet expected as just {{"a"}} has
        // one header and no data rows.
        EXPECT_EQ(test::tableOf(sheets[qsizetype(i)]), c.tables[i]) << c.what;
        // Must be unset or zero for every sheet, including those whose merged cells widen a row.
        EXPECT_FALSE(sheets[qsizetype(i)].columnCount) << c.what;
    }
}

TEST(SpreadsheetXml, Cases) {
    // Merges shift later cells. In the MergeDown case, "ab" sits in row 2 with MergeAcross 1 and
    // MergeDown 2, so it holds columns 1 and 2 through row 4. The lone cell "c2" of row 3
    // therefore lands in column 3. The self-closing row 4 gives no output but still uses up the
    // merge, which puts "a4" back in column 1. Blank covered positions stay empty strings instead
    // of repeating the merged text.
    const Case cases[] = {
        {"names: ss:Name, Name inside a longer attribute, position",
         "<Workbook><Worksheet ss:Name=\"First\"><Table><Row><Cell><Data>a</Data></Cell></Row>"
         "</Table></Worksheet>"
         "<Worksheet><Table><Row ss:FontName='Arial'><Cell><Data>b</Data></Cell></Row></Table>"
         "</Worksheet>"
         "<Worksheet><Table></Table></Worksheet>"
         "<Worksheet><Table><Row><Cell><Data>c</Data></Cell></Row></Table></Worksheet>"
         "</Workbook>",
         {"First", "Arial", "Sheet4"},
         {{{"a"}}, {{"b"}}, {{"c"}}}},
        {"empty cell element then x; self-closing rows left out; 3.50 stays text",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>H</Data></Cell><Cell><Data>K</Data>"
         "</Cell></Row><Row><Cell/><Cell><Data ss:Type='String'>x</Data></Cell>"
         "</Row><Row/><Row><Cell><Data ss:Type='Number'>3.50</Data></Cell><Cell><Data>y</Data>"
         "</Cell></Row></Table></Worksheet>",
         {"s"},
         {{{"H", "K"}, {"", "x"}, {"3.50", "y"}}}},
        {"ss:Index places a cell, ss:MergeAcross covers the columns after it",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>A</Data></Cell><Cell><Data>B</Data>"
         "</Cell><Cell><Data>C</Data></Cell><Cell><Data>D</Data></Cell></Row>"
         "<Row><Cell ss:Index=\"3\"><Data>c</Data></Cell></Row>"
         "<Row><Cell ss:MergeAcross=\"1\"><Data>ab</Data></Cell><Cell><Data>c</Data></Cell>"
         "<Cell ss:Index=\"4\"><Data>d</Data></Cell></Row>"
         "<Row><Cell ss:Index=\"2\" ss:MergeAcross=\"2\"><Data>bcd</Data></Cell></Row>"
         "</Table></Worksheet>",
         {"s"},
         {{{"A", "B", "C", "D"}, {"", "", "c", ""}, {"ab", "", "c", "d"}, {"", "bcd", "", ""}}}},
        {"ss:MergeDown covers the column in the rows below; ss:Index still names a column",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>A</Data></Cell><Cell><Data>B</Data>"
         "</Cell><Cell><Data>C</Data></Cell></Row>"
         "<Row><Cell ss:MergeDown=\"2\" ss:MergeAcross=\"1\"><Data>ab</Data></Cell><Cell>"
         "<Data>c1</Data></Cell></Row><Row><Cell><Data>c2</Data></Cell></Row><Row/>"
         "<Row><Cell><Data>a4</Data></Cell><Cell ss:Index=\"3\"><Data>c4</Data></Cell></Row>"
         "</Table></Worksheet>",
         {"s"},
         {{{"A", "B", "C"}, {"ab", "", "c1"}, {"", "", "c2"}, {"a4", "", "c4"}}}},
        {"a merged title is as wide as the header row under it",
         "<Worksheet ss:Name='s'><Table><Row><Cell ss:MergeAcross=\"2\"><Data>Title</Data>"
         "</Cell></Row><Row><Cell><Data>A</Data></Cell><Cell><Data>B</Data></Cell><Cell>"
         "<Data>C</Data></Cell></Row><Row><Cell><Data>1</Data></Cell><Cell><Data>2</Data>"
         "</Cell><Cell><Data>3</Data></Cell></Row></Table></Worksheet>",
         {"s"},
         {{{"A", "B", "C"}, {"1", "2", "3"}}}},
        {"numeric character references",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>H</Data></Cell></Row><Row><Cell>"
         "<Data>caf&#233;&#10;line &#x4E2D;</Data></Cell></Row></Table></Worksheet>",
         {"s"},
         {{{"H"}, {"caf\xC3\xA9\nline \xE4\xB8\xAD"}}}},
        {"references decoded once, text trimmed, no Data gives blank",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>H</Data></Cell><Cell><Data>K</Data>"
         "</Cell></Row><Row><Cell><Data>  &amp;amp; &lt;b&gt; </Data></Cell><Cell><Comment/>"
         "</Cell></Row></Table></Worksheet>",
         {"s"},
         {{{"H", "K"}, {"&amp; <b>", ""}}}},
        {"Rows are not rows, prefixed or not",
         "<ss:Worksheet ss:Name='p'><Rows><Cell><Data>1</Data></Cell></Rows></ss:Worksheet>"
         "<Worksheet ss:Name='q'><Table><ss:Rows><Cell><Data>1</Data></Cell></ss:Rows></Table>"
         "</Worksheet>",
         {},
         {}},
        {"ss:Data in an unprefixed cell, rich text runs, CDATA as written",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>H</Data></Cell><Cell><Data>K</Data>"
         "</Cell></Row><Row><Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/"
         "REC-html40\"><B>bo</B>ld<Font html:Color=\"#FF0000\"> &amp;amp;&#10;red</Font>"
         "</ss:Data></Cell><Cell><Data><![CDATA[a &amp; <b>]]></Data></Cell></Row></Table>"
         "</Worksheet>",
         {"s"},
         {{{"H", "K"}, {"bold &amp;\nred", "a &amp; <b>"}}}},
        {"a comment on an empty header cell is no header key, nor cell text below",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>A</Data></Cell><Cell><Comment>"
         "<Data>note</Data></Comment></Cell><Cell><Data>C</Data></Cell></Row>"
         "<Row><Cell><Data>1</Data></Cell><Cell><ss:Comment><ss:Data>note</ss:Data></ss:Comment>"
         "</Cell><Cell><Data>3</Data><Comment><Data>x</Data></Comment></Cell></Row>"
         "<Row><Cell><Comment><Data>n</Data></Comment><Comment/><Data>7</Data></Cell><Cell>"
         "<Data>8</Data></Cell><Cell><Data>9</Data></Cell></Row></Table></Worksheet>",
         {"s"},
         {{{"A", "列2", "C"}, {"1", "", "3"}, {"7", "8", "9"}}}},
        {"numbers and booleans by ss:Type, the same texts as the other readers give",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>N</Data></Cell><Cell><Data>B</Data>"
         "</Cell><Cell><Data>S</Data></Cell></Row>"
         "<Row><Cell><Data ss:Type=\"Number\">7.0000000000000007E-2</Data></Cell><Cell>"
         "<Data ss:Type=\"Boolean\">1</Data></Cell><Cell><Data ss:Type=\"String\">1</Data>"
         "</Cell></Row><Row><Cell><Data ss:Type='Number'> -1E3 </Data></Cell><Cell>"
         "<Data ss:Type='Boolean'>0</Data></Cell><Cell><Data ss:Type='DateTime'>"
         "2024-03-01T00:00:00.000</Data></Cell></Row><Row><Cell><Data ss:Type='Number'>"
         "12345678901234</Data></Cell><Cell><Data ss:Type='Boolean'>yes</Data></Cell><Cell>"
         "<Data ss:Type='Number'>n/a</Data></Cell></Row></Table></Worksheet>",
         {"s"},
         {{{"N", "B", "S"},
           {"0.07", "是", "1"},
           {"-1000", "否", "2024-03-01T00:00:00.000"},
           {"12345678901234", "yes", "n/a"}}}},
        {"a merge down covers rows by number: rows left out, then ss:Index",
         "<Worksheet ss:Name='s'><Table><Row><Cell><Data>A</Data></Cell><Cell><Data>B</Data>"
         "</Cell></Row><Row><Cell ss:MergeDown=\"2\"><Data>m</Data></Cell><Cell><Data>b2</Data>"
         "</Cell></Row><Row ss:Index=\"5\"><Cell><Data>a5</Data></Cell><Cell><Data>b5</Data>"
         "</Cell></Row><Row ss:Index=\"2\"><Cell><Data>a6</Data></Cell></Row></Table>"
         "</Worksheet>",
         {"s"},
         {{{"A", "B"}, {"m", "b2"}, {"a5", "b5"}, {"a6", ""}}}},
        {"every element prefixed, under the file's own prefix",
         "<x:Workbook xmlns:x=\"urn:schemas-microsoft-com:office:spreadsheet\"><x:Worksheet "
         "x:Name=\"P\"><x:Table><x:Row><x:Cell><x:Data>H</x:Data></x:Cell><x:Cell "
         "x:Index=\"3\"><x:Data>K</x:Data></x:Cell></x:Row><x:Row><x:Cell x:MergeAcross=\"1\">"
         "<x:Data x:Type=\"Number\">2.5</x:Data></x:Cell><x:Cell><x:Data>k</x:Data></x:Cell>"
         "</x:Row></x:Table></x:Worksheet></x:Workbook>",
         {"P"},
         {{{"H", "列2", "K"}, {"2.50", "", "k"}}}},
        {"an unclosed worksheet ends the scan",
         "<Worksheet ss:Name='a'><Table><Row><Cell><Data>1</Data></Cell></Row></Table>"
         "</Worksheet><Worksheet ss:Name='b'><Row><Cell><Data>2</Data></Cell></Row>",
         {"a"},
         {{{"1"}}}},
    };
    // Values typed Number are reformatted: 7.0000000000000007E-2 becomes 0.07, -1E3 becomes -1000
    // and 2.5 becomes 2.50. Text that does not fit its type, such as "n/a" or a Boolean "yes",
    // passes through unchanged. An empty header cell gets a name from its column, hence "列2" for
    // the second.
    const SpreadsheetXmlStrategy strategy;
    // One instance parses all the documents, so a merge or sheet count left over from an earlier
    // case would show up in a later one.
    for (const Case& c : cases) check(strategy, c);
}

TEST(HtmlTable, Cases) {
    // Covered columns are skipped here too. In the rowspan case, "x" holds column 1 for three
    // rows, so "3" falls in column 2, and "5" with colspan 2 fills columns 2 and 3. For nested
    // tables, the outer row runs to the first row end tag and so takes in the inner cell, giving
    // "yes" and "in"; the inner table's end tag then closes the outer table, which leaves "lost"
    // outside.
    const Case cases[] = {
        {"tables named by position, empty ones counted",
         "<table><tr><td>a</td></tr></table><table></table><TABLE><TR><TH>b</th></TR></TABLE>",
         {"Sheet1", "Sheet3"},
         {{{"a"}}, {{"b"}}}},
        {"br and p end as line breaks, tags removed, references decoded once",
         "<table><tr><th>H</th><th>K</th></tr><tr><td>line1<br>line2<BR />3</td>"
         "<td><p>p1</p><b>p2</b> &amp;amp; &nbsp;x&#65;&#x42;&#x1F600;&#xyz;</td></tr></table>",
         {"Sheet1"},
         {{{"H", "K"}, {"line1\nline2\n3", "p1\np2 &amp; xAB\xF0\x9F\x98\x80&#xyz;"}}}},
        {"colspan covers the columns after the cell",
         "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td colspan=2>wide</td><td>c</td>"
         "</tr><tr><td>1</td><td COLSPAN = '2'>2</td></tr></table>",
         {"Sheet1"},
         {{{"a", "b", "c"}, {"wide", "", "c"}, {"1", "2", ""}}}},
        {"rowspan covers the column in the rows below",
         "<table><tr><th>k</th><th>a</th><th>b</th></tr>"
         "<tr><td rowspan=\"3\">x</td><td>1</td><td>2</td></tr>"
         "<tr><td>3</td><td>4</td></tr>"
         "<tr><td colspan=\"2\">5</td></tr>"
         "<tr><td>6</td><td rowspan=\"2\" colspan=\"2\">7</td></tr>"
         "<tr><td>8</td></tr></table>",
         {"Sheet1"},
         {{{"k", "a", "b"},
           {"x", "1", "2"},
           {"", "3", "4"},
           {"", "5", ""},
           {"6", "7", ""},
           {"8", "", ""}}}},
        {"blanks collapse, a td closed by th",
         "<table><tr><td>a \t\r b</th><td>c</td></tr></table>",
         {"Sheet1"},
         {{{"a b", "c"}}}},
        {"tablex and trx are no tags; nested tables end at the inner end tag",
         "<tablex><tr><td>no</td></tr></tablex><table><trx><td>no</td></trx><tr><td>yes</td>"
         "<table><tr><td>in</td></tr></table><tr><td>lost</td></tr></table>",
         {"Sheet1"},
         {{{"yes", "in"}}}},
        {"an unclosed tr ends the table's rows",
         "<table><tr><td>a</td></tr><tr><td>b</td></table>",
         {"Sheet1"},
         {{{"a"}}}},
    };
    // Positional names start again at Sheet1 for every document, although the cases share this
    // object.
    const HtmlTableStrategy strategy;
    for (const Case& c : cases) check(strategy, c);
}

// Separates two kinds of bad reference: a number that can be read but lies outside Unicode makes
// the parse throw, while one too large to read is kept as literal text.
TEST(HtmlTable, ReferenceBeyondUnicodeFails) {
    const HtmlTableStrategy strategy;
    ParseBudget budget;
    // Hex 110000 is one past the last code point, 10FFFF. Matching the base class accepts any
    // standard exception and leaves the concrete type open.
    EXPECT_THROW(strategy.parseAllSheets("<table><tr><td>&#x110000;</td></tr></table>", {}, budget),
                 std::exception);
    // The number does not fit in 64 bits, so it comes back exactly as written, with no exception.
    EXPECT_EQ(htmlCellText(u"&#99999999999999999999999;"), "&#99999999999999999999999;");
}

// The text holds about 175,000 openings. Searching the rest of the input for an end tag from each
// one would read roughly 90 billion bytes, so a quadratic scan shows itself as a very long run.
TEST(HtmlTable, ManyOpenTablesStayLinear) {
    // 1 MB of "<table" with no end tag: the scan stops at the first unclosed one.
    QByteArray text;
    while (text.size() < (1 << 20)) text += "<table";
    const HtmlTableStrategy strategy;
    ParseBudget budget;
    // A table that never closes yields no sheet, and the default budget has to admit an input of
    // this size without throwing.
    EXPECT_TRUE(strategy.parseAllSheets(text, {}, budget).isEmpty());
}

}  // namespace
}  // namespace qm::sheets
