/*
 * Checks the two steps that look at raw bytes before a reader is chosen. The first table gives
 * detect a file's opening bytes and expects a kind, with text as the answer when nothing else
 * matches. The second gives decodeText bytes with or without a byte order mark and expects the
 * decoded string.
 */
#include <gtest/gtest.h>

#include "spreadsheet/readers/excel_format_detector.h"

namespace qm::sheets {
namespace {

// Writes each UTF-16 unit low byte first, so é (U+00E9) becomes E9 00. A character outside the
// basic plane is two units, and both halves are written in order.
QByteArray utf16le(const QString& s, bool bom = true) {
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

TEST(FormatDetector, Kinds) {
    using K = ExcelContentKind;
    const struct {
        const char* what;
        // A signature must be complete to count: the compound file's eight bytes are recognised,
        // its first seven are only text.
        QByteArray bytes;
        K kind;
    } cases[] = {
        {"zip local header", QByteArray("PK\x03\x04rest", 8), K::zip},
        {"zip end record", QByteArray("PK\x05\x06", 4), K::zip},
        {"zip spanned", QByteArray("PK\x07\x08", 4), K::zip},
        {"PK then other bytes", QByteArray("PK\x01\x02", 4), K::text},
        {"compound file", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), K::ole2},
        {"compound signature cut", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), K::text},
        {"XML 2003 by namespace", "<x xmlns='urn:schemas-microsoft-com:office:spreadsheet'/>",
         K::spreadsheetXml},
        {"XML declaration and Workbook, BOM", "\xEF\xBB\xBF<?xml version='1.0'?><WORKBOOK>",
         K::spreadsheetXml},
        {"workbook without declaration", "<workbook>", K::text},
        {"HTML doctype", "<!DOCTYPE html><p>", K::html},
        {"bare table", "<TABLE><tr><td>1", K::html},
        {"UTF-16 HTML with BOM", utf16le(QStringLiteral("<html><table>")), K::html},
        {"empty", QByteArray(), K::text},
        {"csv", "a,b\n1,2\n", K::text},
        {"table beyond the first 8192 bytes", QByteArray(8192, ' ') + "<table>", K::text},
    };
    for (const auto& c : cases) EXPECT_EQ(ExcelFormatDetector::detect(c.bytes), c.kind) << c.what;
}

TEST(FormatDetector, DecodeText) {
    const struct {
        const char* what;
        QByteArray bytes;
        // Counted in bytes, with the byte order mark included: a limit of 2 ends inside the
        // three-byte UTF-8 mark and leaves an empty string. No value means no limit.
        std::optional<qsizetype> limit;
        QString text;
    } cases[] = {
        {"UTF-8 BOM dropped", "\xEF\xBB\xBFhi", {}, QStringLiteral("hi")},
        {"UTF-16 LE", utf16le(QStringLiteral("hé")), {}, QStringLiteral("hé")},
        {"UTF-16 BE", QByteArray("\xFE\xFF\x00h\x00i", 6), {}, QStringLiteral("hi")},
        {"odd trailing byte dropped", QByteArray("\xFF\xFEh\x00i", 5), {}, QStringLiteral("h")},
        {"malformed UTF-8 replaced",
         "a\xFF"
         "b",
         {},
         QStringLiteral("a\uFFFDb")},
        {"limit", "abcdef", 3, QStringLiteral("abc")},
        {"limit inside the BOM",
         "\xEF\xBB\xBF"
         "abc",
         2, QString()},
        {"surrogate pair kept",
         utf16le(QString::fromUcs4(U"\U0001F600")),
         {},
         QString::fromUcs4(U"\U0001F600")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExcelFormatDetector::decodeText(c.bytes, c.limit), c.text) << c.what;
}

}  // namespace
}  // namespace qm::sheets
