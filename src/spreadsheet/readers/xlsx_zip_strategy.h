#pragma once
// The own reader of xlsx workbooks: reads what the decoder refuses (chart sheets, rows without
// references). Scans the XML parts as text.

#include "spreadsheet/readers/excel_parse_strategy.h"

namespace qm::sheets {

class XlsxZipStrategy : public ExcelParseStrategy {
public:
    QString name() const override { return QStringLiteral("xlsx_zip"); }
    QList<ExcelSheetInfo> parseAllSheets(const QByteArray& bytes, const QString& fileName,
                                         ParseBudget& budget) const override;
};

}  // namespace qm::sheets
