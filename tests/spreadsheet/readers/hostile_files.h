/*
 * Builds the files in memory from short pieces of markup. odsOf wraps table markup into an
 * OpenDocument archive, and hostileFiles lays out the shared parts and returns the finished list.
 * Large parts are given to bombZip as a start, a unit with its repeat count, and an end, so the
 * full text is never assembled here.
 */
#pragma once
// Small files that ask for far more than the parse may hold, in the shapes seen in the wild:
// repeats over a whole sheet, one long string referenced millions of times, tens of millions
// of cells. Each must be refused within the cap, early. The limits test and the
// bench share them.

#include <QByteArray>
#include <QString>
#include <vector>

#include "bomb_zip.h"

namespace qm::sheets::test {

struct HostileFile {
    // Names the case in a failing test's output.
    const char* what;
    QByteArray bytes;
    // Passed to the parser with the bytes, as the file's name.
    QString name;
};

// Only the office, table and text prefixes are declared, so the markup passed in must keep to
// those three.
inline QByteArray odsOf(const QByteArray& tables) {
    const QByteArray head =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet>";
    const QByteArray tail = "</office:spreadsheet></office:body></office:document-content>";
    // An empty unit repeated 0 times makes an entry of just its opening text.
    return bombZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", {}, 0, {}},
                    {"content.xml", head + tables + tail, {}, 0, {}}});
}

// Order matters at the front: a limits test takes element 0 as the single cell repeated over a
// whole sheet.
inline std::vector<HostileFile> hostileFiles() {
    // Both xlsx files share this one-sheet workbook and the relationship that leads rId1 to
    // worksheets/sheet1.xml.
    const QByteArray workbook =
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
        "</workbook>";
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";
    QByteArray manyRuns, manyTables;
    // Ten runs of 100,000 rows by 100 columns come to 100 million cells. Their million rows stay
    // below a sheet's 1,048,576, so the row limit does not cut them short.
    for (int i = 0; i < 10; ++i)
        manyRuns +=
            "<table:table-row table:number-rows-repeated=\"100000\"><table:table-cell "
            "table:number-columns-repeated=\"100\" office:value-type=\"float\" "
            "office:value=\"1\"/></table:table-row>";
    manyRuns = "<table:table table:name=\"T\">" + manyRuns + "</table:table>";
    // Sixty tables of 1,048,576 rows make about 63 million rows of one cell each, with no single
    // table longer than a sheet may be.
    for (int i = 0; i < 60; ++i)
        manyTables += "<table:table table:name=\"T" + QByteArray::number(i) +
                      "\"><table:table-row table:number-rows-repeated=\"1048576\"><table:"
                      "table-cell office:value-type=\"float\" office:value=\"1\"/></table:"
                      "table-row></table:table>";
    // One row's worth of cells; repeated for 30,000 rows below it gives the 30 million.
    const QByteArray cells = QByteArray("<c><v>1</v></c>").repeated(1000);
    // The first file asks for 1,048,576 by 16,384 cells, some 17 billion. In the shared-string
    // file 1024 units of 1024 letters make the 1 MiB text, and 2000 units of 1000 rows make the 2
    // million references to it.
    return {
        {"ods: one cell repeated over the whole sheet",
         odsOf("<table:table table:name=\"T\"><table:table-row table:number-rows-repeated="
               "\"1048576\"><table:table-cell table:number-columns-repeated=\"16384\" "
               "office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
               "</table:table-row></table:table>"),
         QStringLiteral("whole.ods")},
        {"ods: runs of repeated rows", odsOf(manyRuns), QStringLiteral("runs.ods")},
        {"ods: sixty tables of a million rows", odsOf(manyTables), QStringLiteral("tables.ods")},
        {"xlsx: a 1 MB shared string referenced 2 million times",
         bombZip({{"xl/workbook.xml", workbook, {}, 0, {}},
                  {"xl/_rels/workbook.xml.rels", rels, {}, 0, {}},
                  {"xl/sharedStrings.xml", "<sst><si><t>", QByteArray(1024, 'x'), 1024,
                   "</t></si></sst>"},
                  {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>",
                   QByteArray("<row><c t=\"s\"><v>0</v></c></row>").repeated(1000), 2000,
                   "</sheetData></worksheet>"}}),
         QStringLiteral("string.xlsx")},
        {"xlsx: 30 million cells",
         bombZip({{"xl/workbook.xml", workbook, {}, 0, {}},
                  {"xl/_rels/workbook.xml.rels", rels, {}, 0, {}},
                  {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>", "<row>" + cells + "</row>",
                   30'000, "</sheetData></worksheet>"}}),
         QStringLiteral("cells.xlsx")},
    };
}

}  // namespace qm::sheets::test
