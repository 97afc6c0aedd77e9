#pragma once
// The readers of XML Spreadsheet 2003 files and of HTML tables. Both scan the text for their
// tags; cells go to the columns they name (ss:Index, ss:MergeAcross; colspan, rowspan), the
// value in the first column of a merged or spanned block, the rest of the block blank.

#include "spreadsheet/readers/excel_parse_strategy.h"

namespace qm::sheets {

class SpreadsheetXmlStrategy : public ExcelParseStrategy {
public:
    QString name() const override { return QStringLiteral("spreadsheet_xml"); }
    QList<ExcelSheetInfo> parseAllSheets(const QByteArray& bytes, const QString& fileName,
                                         ParseBudget& budget) const override;
};

// Fails when a character reference in a cell lies beyond U+10FFFF.
class HtmlTableStrategy : public ExcelParseStrategy {
public:
    QString name() const override { return QStringLiteral("html_table"); }
    QList<ExcelSheetInfo> parseAllSheets(const QByteArray& bytes, const QString& fileName,
                                         ParseBudget& budget) const override;
};

// A cell's HTML as the text users see: breaks as line breaks, tags out, references decoded,
// runs of blanks as one space, trimmed. std::runtime_error for markup nested deeper than the
// readers follow (scan::kMaxNesting).
QString htmlCellText(QStringView html);

}  // namespace qm::sheets
