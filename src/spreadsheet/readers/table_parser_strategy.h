#pragma once
// The decoder's reader: csv by the file name, else an xlsx or ods archive.

#include <QIODevice>

#include "spreadsheet/readers/excel_parse_strategy.h"

namespace qm::sheets {

class TableParserStrategy : public ExcelParseStrategy {
public:
    QString name() const override { return QStringLiteral("table_decoder"); }
    QList<ExcelSheetInfo> parseAllSheets(const QByteArray& bytes, const QString& fileName,
                                         ParseBudget& budget) const override;
    // A csv file read from its device a piece at a time, never held whole.
    QList<ExcelSheetInfo> parseCsv(QIODevice& device, ParseBudget& budget) const;
};

}  // namespace qm::sheets
