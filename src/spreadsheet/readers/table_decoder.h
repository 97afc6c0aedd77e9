#pragma once
// The strict decoder tried first for csv, xlsx and ods: well-formed XML parts and references
// on every row and cell, or it refuses the file and the own xlsx reader has a go.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <stdexcept>
#include <vector>

#include "spreadsheet/readers/excel_sheet_builder.h"
#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

class TableDecoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes are no archive at all.
class NotAnArchiveError : public TableDecoderError {
public:
    using TableDecoderError::TableDecoderError;
};

struct DecodedSheet {
    QString name;
    std::int64_t rowCount = 0;
    std::int64_t columnCount = 0;
    Grid grid;  // every row as long as the column count; trailing empty rows dropped
    // The sheet's rows when they were built as they were read: the grid then has the sheet's
    // shape and no rows.
    std::optional<ExcelSheetBuilder::SheetData> data;
};

namespace TableDecoder {

// RFC 4180 fields (quotes hold commas, line breaks and doubled quotes; an unclosed quote
// runs to the end), strict UTF-8, one sheet "Sheet1".
// `buildRows`: each sheet's rows are built as they are read (DecodedSheet::data), never
// holding its grid.
std::vector<DecodedSheet> decodeCsv(const QByteArray& bytes, ParseBudget& budget,
                                    bool buildRows = false);
// The same from a file or buffer at its start, read a piece at a time (twice: once to size the
// rows): the file is never held whole.
std::vector<DecodedSheet> decodeCsv(QIODevice& device, ParseBudget& budget, bool buildRows = false);
// An ods or xlsx archive; NotAnArchiveError for bytes that are no archive, TableDecoderError
// for any other archive (saying what it is) or anything malformed.
std::vector<DecodedSheet> decodeArchive(const QByteArray& bytes, ParseBudget& budget,
                                        bool buildRows = false);

// Shared strings the fast scanner has taken up to be made, in this process so far: a table
// refused for its size before its scan takes up none.
std::int64_t sharedStringsMade();
// Bytes the early reference check of worksheet parts has looked at, in this process so far:
// about one a byte of the parts it watched, however the parts came in pieces.
std::int64_t referenceCheckBytesVisited();

}  // namespace TableDecoder

}  // namespace qm::sheets
