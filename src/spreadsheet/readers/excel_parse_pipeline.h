#pragma once
// One parse, start to end, on whatever thread calls it: read the source once, detect its
// kind and try that kind's readers in order until one yields a sheet with data.

#include <QList>
#include <memory>
#include <vector>

#include "spreadsheet/readers/excel_format_detector.h"
#include "spreadsheet/readers/excel_parse_strategy.h"
#include "spreadsheet/readers/excel_source.h"

namespace qm::sheets {

// The readers of a kind, in the order they are tried.
std::vector<std::unique_ptr<ExcelParseStrategy>> strategiesFor(ExcelContentKind kind);

// Sheets of which at least one has data; ExcelParseException with every reader's note, or the
// source's own SourceReadError. A reader that runs out of its memory budget ends the parse:
// the next reader is tried only after one that failed on the format.
QList<ExcelSheetInfo> parseSource(const ExcelSource& source);
QList<ExcelSheetInfo> parseBytes(const QByteArray& bytes, const QString& fileName);

// Roughly what a parsed result holds in memory, in bytes.
std::int64_t footprintOf(const QList<ExcelSheetInfo>& sheets);

}  // namespace qm::sheets
