#include "spreadsheet/readers/table_parser_strategy.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/placed_grid.h"
#include "spreadsheet/readers/table_decoder.h"

namespace qm::sheets {

namespace {

// Text without NUL characters that decodes as UTF-8 (or carries a UTF-16 byte-order mark), as
// far as the first 8 KiB tell.
bool tableParserStrategyLooksLikeText(const QByteArray& bytes) {
    const QByteArrayView head =
        QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 8192));
    if (head.size() >= 2 && ((std::uint8_t(head[0]) == 0xFF && std::uint8_t(head[1]) == 0xFE) ||
                             (std::uint8_t(head[0]) == 0xFE && std::uint8_t(head[1]) == 0xFF)))
        return true;
    if (head.contains('\0')) return false;
    // Not stateless: a character cut at the 8 KiB mark waits for its rest, no error.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8.decode(head));
    return !utf8.hasError();
}

// What a file that is neither csv nor an archive is, for the note.
QString tableParserStrategyNotReadNote(const QString& fileName, const QByteArray& bytes) {
    if (!tableParserStrategyLooksLikeText(bytes)) return QString::fromLatin1(kNotASpreadsheet);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const bool named = !suffix.isEmpty() && suffix.size() <= 5 &&
                       std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                           return c.unicode() < 128 && c.isLetterOrNumber();
                       });
    return (named ? suffix + QStringLiteral(" files") : QStringLiteral("text files")) +
           QStringLiteral(" are not supported: only csv text is read");
}

// The sheets the decoder gave, as the pipeline hands them on.
QList<ExcelSheetInfo> sheetsOf(std::vector<DecodedSheet>& sheets, ParseBudget& budget) {
    QList<ExcelSheetInfo> out;
    for (DecodedSheet& s : sheets) {
        ExcelSheetInfo info;
        try {
            if (s.data) {
                info.name = s.name;
                info.headers = std::move(s.data->headers);
                info.rows = std::move(s.data->rows);
                info.cellsLeftOut = s.grid.cellsLeftOut;
            } else {
                info = sheetOf(s.name, s.grid, budget);
            }
        } catch (const SheetTooLargeError&) {
            throw;
        } catch (const ArchiveTooLargeError&) {
            throw;
        } catch (const ParseLimitError&) {
            throw SheetTooLargeError(s.name, s.rowCount, budget.cap());
        }
        info.rowCount = s.rowCount;
        info.columnCount = s.columnCount;
        out << std::move(info);
        // The grid is gone once its rows are built.
        budget.release(gridCost(s.grid));
        s.grid = Grid{};
    }
    return out;
}

}  // namespace

QList<ExcelSheetInfo> TableParserStrategy::parseAllSheets(const QByteArray& bytes,
                                                          const QString& fileName,
                                                          ParseBudget& budget) const {
    std::vector<DecodedSheet> sheets;
    try {
        // Rows are built as they are read: the sheet's grid is never held whole.
        sheets = fileName.toLower().endsWith(u".csv")
                     ? TableDecoder::decodeCsv(bytes, budget, true)
                     : TableDecoder::decodeArchive(bytes, budget, true);
    } catch (const NotAnArchiveError&) {
        if (bytes.startsWith("PK")) throw;  // a damaged archive
        throw TableDecoderError(tableParserStrategyNotReadNote(fileName, bytes).toStdString());
    }
    return sheetsOf(sheets, budget);
}

QList<ExcelSheetInfo> TableParserStrategy::parseCsv(QIODevice& device, ParseBudget& budget) const {
    std::vector<DecodedSheet> sheets = TableDecoder::decodeCsv(device, budget, true);
    return sheetsOf(sheets, budget);
}

}  // namespace qm::sheets
