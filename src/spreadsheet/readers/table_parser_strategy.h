#pragma once
// The decoder's reader: csv by the file name, else an xlsx or ods archive.

#include "spreadsheet/readers/excel_parse_strategy.h"

namespace qm::sheets {

class TableParserStrategy : public ExcelParseStrategy {
public:
    QString name() const override { return QStringLiteral("table_decoder"); }
    QList<ExcelSheetInfo> parseAllSheets(const QByteArray& bytes, const QString& fileName,
                                         ParseBudget& budget) const override;
};

}  // namespace qm::sheets
