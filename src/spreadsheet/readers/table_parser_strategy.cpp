#include "spreadsheet/readers/table_parser_strategy.h"

#include "spreadsheet/readers/table_decoder.h"

namespace qm::sheets {

QList<ExcelSheetInfo> TableParserStrategy::parseAllSheets(const QByteArray& bytes,
                                                          const QString& fileName,
                                                          ParseBudget& budget) const {
    const std::vector<DecodedSheet> sheets = fileName.toLower().endsWith(u".csv")
                                                 ? TableDecoder::decodeCsv(bytes, budget)
                                                 : TableDecoder::decodeArchive(bytes, budget);
    QList<ExcelSheetInfo> out;
    for (const DecodedSheet& s : sheets) {
        ExcelSheetInfo info = sheetOf(s.name, s.grid, budget);
        info.rowCount = s.rowCount;
        info.columnCount = s.columnCount;
        out << std::move(info);
    }
    return out;
}

}  // namespace qm::sheets
