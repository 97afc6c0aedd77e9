#pragma once
// Excel 97-2003 workbooks: the BIFF8 records of the workbook stream inside a compound file.

#include <QByteArray>
#include <vector>

#include "spreadsheet/readers/excel_parse_strategy.h"

namespace qm::sheets {

struct XlsSheetData {
    QString name;
    Grid grid;
    std::int64_t rowCount = 0;
    std::int64_t columnCount = 0;
};

namespace XlsReader {
// XlsFormatError for a file that is not one, or whose container is broken.
std::vector<XlsSheetData> read(const QByteArray& bytes, ParseBudget& budget);
// The sheets of a workbook stream.
std::vector<XlsSheetData> parseWorkbookStream(const QByteArray& stream, ParseBudget& budget);
// Whether the workbook stream links other workbooks (a long SUPBOOK record).
bool containsExternalReferences(const QByteArray& stream);
// An RK number.
double rkValue(std::uint32_t rk);
}  // namespace XlsReader

class XlsParserStrategy : public ExcelParseStrategy {
public:
    QString name() const override { return QStringLiteral("xls_biff8"); }
    QList<ExcelSheetInfo> parseAllSheets(const QByteArray& bytes, const QString& fileName,
                                         ParseBudget& budget) const override;
};

}  // namespace qm::sheets
