/*
 * Holds the strict scanner to the behaviour of QXmlStreamReader by turning the same bytes into
 * event lists with both. Parts fall into three groups: read by both with equal events, refused by
 * both as malformed, and well-formed but left by the scanner for Qt to read. An empty result from
 * scannerEvents means the scanner gave the part up. The last test goes one level higher and
 * decodes a whole workbook twice, once by each route, expecting the same cells.
 */
#include <gtest/gtest.h>

#include "readers_test_support.h"
#include "spreadsheet/readers/table_decoder.h"
#include "spreadsheet/readers/zip_archive.h"
#include "xml_events.h"

namespace qm::sheets {
namespace {

using testing::qtEvents;
using testing::scannerEvents;

// Parts the scanner reads itself: QXmlStreamReader reads the same events from each.
TEST(StrictXmlScanner, ReadsWhatQtReadsTheSame) {
    // These stay inside the plain subset but touch its edges: a byte order mark, single quotes,
    // spaces around the equals sign, character references, characters beyond 16 bits, default and
    // prefixed namespaces, and white space after the root. "]]" is allowed in text as long as no
    // bare ">" follows it.
    const char* const docs[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a><b c=\"1\"/></a>\n",
        "\xEF\xBB\xBF<?xml version='1.0'?><a x = 'q' y=\"r\" >t</a >",
        "<a b=\"x&amp;y&lt;&gt;&quot;&apos;\">1 &lt; 2 &#65;&#x42;&#x1F600; ]] &gt; ]</a>",
        "<x:a xmlns:x=\"urn:x\" xmlns=\"urn:d\"><x:b x:c=\"1\" d=\"2\"/><b xml:space=\"preserve\">"
        " s </b></x:a>",
        "<sst><si><t>中文 \xF0\x9F\x98\x80 é</t><rPh><t>ふ</t></rPh></si>\t<si/></sst>",
        "<a>\n\tline\n\tbreaks\n</a>  \n ",
        "<row r=\"1\" spans=\"1:2\" xmlns:q=\"urn:q\" q:dy=\"0.2\"><c r=\"A1\" t=\"s\"><v>0</v>"
        "</c><c r=\"B1\"><f>A1+1</f><v>2</v></c></row>",
        "<a xmlns:p=\"urn:p\"><p:b/></a>",
    };
    for (const char* doc : docs) {
        const auto ours = scannerEvents(doc);
        // The result is dereferenced on the next line, so an empty one has to end the test here.
        ASSERT_TRUE(ours) << doc;
        // If Qt refuses a part, the one-word list makes the comparison fail with a readable
        // message instead of reading an empty optional.
        EXPECT_EQ(*ours, qtEvents(doc).value_or(QStringList{"refused"})) << doc;
    }
}

// Malformed parts: the scanner leaves every one to QXmlStreamReader, which refuses it.
TEST(StrictXmlScanner, LeavesMalformedPartsToQt) {
    // The parts are byte arrays because one contains a NUL: its length of 8 is given by hand (3 +
    // 1 + 4), as a C string would end after "<a>" and test an unclosed element instead.
    const std::pair<const char*, QByteArray> cases[] = {
        {"unclosed", "<a><b></a>"},
        {"end tag mismatch", "<a></b>"},
        {"premature end", "<a><b c=\"1\""},
        {"empty", ""},
        {"text only", "hello"},
        {"undeclared element prefix", "<x:a/>"},
        {"undeclared attribute prefix", "<a x:b=\"1\"/>"},
        {"prefix used outside its scope", "<a><b xmlns:p=\"u\"/><p:c/></a>"},
        {"duplicate attribute", "<a b=\"1\" b=\"2\"/>"},
        {"lt in attribute", "<a b=\"<\"/>"},
        {"unquoted attribute", "<a b=1/>"},
        {"no space between attributes", "<a b=\"1\"c=\"2\"/>"},
        {"unknown entity", "<a>&nbsp;</a>"},
        {"bare ampersand", "<a>AT&T</a>"},
        {"char ref zero", "<a>&#0;</a>"},
        {"char ref surrogate", "<a>&#xD800;</a>"},
        {"char ref too big", "<a>&#x110000;</a>"},
        {"bad UTF-8", "<a>\xC3\x28</a>"},
        {"overlong UTF-8", "<a>\xC0\xAF</a>"},
        {"UTF-8 surrogate", "<a>\xED\xA0\x80</a>"},
        {"control byte", QByteArray("<a>\x01</a>")},
        {"nul byte", QByteArray("<a>\0</a>", 8)},
        {"cdata end in text", "<a>]]></a>"},
        {"two roots", "<a/><b/>"},
        {"text after root", "<a/>x"},
        {"declaration late", " <?xml version=\"1.0\"?><a/>"},
        {"bad name", "<1a/>"},
        {"colon at end", "<a:/>"},
        {"slash without close", "<a/ >"},
    };
    for (const auto& [what, doc] : cases) {
        EXPECT_FALSE(scannerEvents(doc)) << what;
        // This checks the table itself: a part that Qt accepts is not malformed and belongs in the
        // next test.
        EXPECT_FALSE(qtEvents(doc)) << what << ": QXmlStreamReader accepts it";
    }
}

// Well-formed parts outside the scanner's plain subset go to QXmlStreamReader whole.
TEST(StrictXmlScanner, LeavesUnusualPartsToQt) {
    // Line ends are here because XML changes them: "\r\n" in text is read as "\n", and a line
    // break in an attribute as a space, so the value differs from the raw bytes.
    const std::pair<const char*, QByteArray> cases[] = {
        {"comment", "<a><!-- c --></a>"},
        {"cdata", "<a><![CDATA[x<y]]></a>"},
        {"processing instruction", "<a><?pi x?></a>"},
        {"doctype", "<!DOCTYPE a><a/>"},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"},
        {"carriage return", "<a>x\r\ny</a>"},
        {"attribute line break", "<a b=\"x\ny\"/>"},
        {"non-ASCII name", "<é/>"},
    };
    for (const auto& [what, doc] : cases) {
        EXPECT_FALSE(scannerEvents(doc)) << what;
        EXPECT_TRUE(qtEvents(doc)) << what;
    }
}

// A worksheet or string table the scanner leaves to QXmlStreamReader gives the same sheet.
TEST(StrictXmlScanner, DecoderGivesTheSameSheetEitherWay) {
    // The extra bytes go right after the root tag of both the string table and the worksheet. A
    // comment there takes both parts out of the scanner's subset without changing their data.
    const auto archive = [](const QByteArray& extra) {
        const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        // The cells probe places where two routes could drift apart: an index with spaces around
        // it, a lower-case reference, index 7 in a table of two strings, a skipped row, a string
        // built from runs beside a phonetic one, a padded style number, and an index with more
        // digits than 64 bits can hold.
        return test::zipOf({
            {"xl/workbook.xml",
             "<workbook " + ns +
                 " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                 "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
             "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats."
             "org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/s.xml\"/>"
             "</Relationships>"},
            {"xl/styles.xml", "<styleSheet " + ns +
                                  "><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                                  "</cellXfs></styleSheet>"},
            {"xl/sharedStrings.xml", "<sst " + ns + ">" + extra +
                                         "<si><t>a&amp;b</t></si><si><r><t>x</t></r><r><t>y"
                                         "</t></r><rPh><t>no</t></rPh></si></sst>"},
            {"xl/worksheets/s.xml",
             "<worksheet " + ns + ">" + extra +
                 "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v> 0 </v></c><c r=\"b1\" t=\"s\">"
                 "<v>1</v></c><c r=\"C1\" t=\"s\"><v>7</v></c><c r=\"D1\" t=\"b\"><v>1</v></c>"
                 "</row><row r=\"3\"><c r=\"A3\" s=\"1\"><v>45352</v></c><c r=\"B3\"><v>2.5e0"
                 "</v></c><c r=\"C3\"><v>x1</v></c><c r=\"D3\" t=\"inlineStr\"><is><r><t>p"
                 "</t></r><r><t>q</t></r></is></c><c r=\"E3\" t=\"str\"><v>&lt;s&gt;</v></c>"
                 "<c r=\"F3\" s=\" 1\"><v>45352</v></c><c r=\"G3\"><v>-007</v></c>"
                 "<c r=\"H3\" t=\"e\"><v>#N/A</v></c><c r=\"I3\" t=\"s\"><v>6619564399324076796"
                 "0000x</v></c><c r=\"J3\" t=\"s\"><v>+1</v></c></row></sheetData></worksheet>"},
        });
    };
    // Each cell is written as row, column, the index of the variant's alternative and its text.
    // The index keeps a number and a text that look alike from comparing equal.
    const auto dump = [](const QByteArray& zip) {
        ParseBudget budget;
        const auto sheets = TableDecoder::decodeArchive(zip, budget);
        QStringList out;
        for (const auto& s : sheets) {
            out << QStringLiteral("%1 %2x%3").arg(s.name).arg(s.rowCount).arg(s.columnCount);
            for (const auto& [r, row] : s.grid.rows)
                for (const auto& [c, v] : row.cells)
                    out << QStringLiteral("%1,%2 %3 %4")
                               .arg(r)
                               .arg(c)
                               .arg(v.index())
                               .arg(cellTextForm(v));
        }
        return out;
    };
    const QStringList linear = dump(archive({}));
    EXPECT_EQ(linear, dump(archive("<!-- left to QXmlStreamReader -->")));
    // Equal dumps could both be wrong, so two cells are checked by value. Here " 0 " must find the
    // first shared string, with its entity resolved.
    EXPECT_TRUE(linear.contains(QStringLiteral("0,0 1 a&b"))) << linear.join(u'|').toStdString();
    // Rows are counted from 0, so row 3 is written as 2. Style 1 points to format 14, a date, and
    // the serial arrives as date text under the same alternative, 1, as the string above.
    EXPECT_TRUE(linear.contains(QStringLiteral("2,0 1 2024-03-01T00:00:00.000")))
        << linear.join(u'|').toStdString();
}

}  // namespace
}  // namespace qm::sheets
