#pragma once
// One reader of the pipeline. It gets the bytes the pipeline read once, the file name (which
// only the decoder looks at) and the parse's memory budget.

#include <QByteArray>
#include <QList>
#include <QString>

#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

class ExcelParseStrategy {
public:
    virtual ~ExcelParseStrategy() = default;
    virtual QString name() const = 0;
    virtual QList<ExcelSheetInfo> parseAllSheets(const QByteArray& bytes, const QString& fileName,
                                                 ParseBudget& budget) const = 0;
};

// A sheet from a grid, through the sheet builder.
ExcelSheetInfo sheetOf(const QString& name, const Grid& grid, ParseBudget& budget);

}  // namespace qm::sheets
