#pragma once
// What kind of content a spreadsheet file holds, and its bytes as text.

#include <QByteArray>
#include <QString>
#include <optional>

#include "spreadsheet/readers/parse_budget.h"

namespace qm::sheets {

enum class ExcelContentKind { zip, ole2, html, spreadsheetXml, text };

namespace ExcelFormatDetector {

ExcelContentKind detect(const QByteArray& bytes);
// Whether the bytes begin as an Excel 2.x–4.0 workbook does: a bare BIFF2–4 BOF record,
// without the compound file later versions keep it in. Read as old xls, to be refused.
bool isOldBiff(const QByteArray& bytes);
// UTF-8 (with or without a byte-order mark) or UTF-16 with its mark; never fails.
QString decodeText(const QByteArray& bytes, std::optional<qsizetype> limit = std::nullopt);
// The same text as UTF-8 bytes; UTF-8 input without a mark comes back unchanged.
QByteArray utf8Of(const QByteArray& bytes);
// The same, what UTF-16 input takes on the way (its text, then up to three bytes a character)
// charged before it is made; ParseLimitError past the cap.
QByteArray utf8Of(const QByteArray& bytes, ParseBudget& budget);

}  // namespace ExcelFormatDetector

}  // namespace qm::sheets
