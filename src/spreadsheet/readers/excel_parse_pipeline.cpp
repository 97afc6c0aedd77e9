#include "spreadsheet/readers/excel_parse_pipeline.h"

#include <QStringList>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/markup_strategies.h"
#include "spreadsheet/readers/table_parser_strategy.h"
#include "spreadsheet/readers/xls_parser_strategy.h"
#include "spreadsheet/readers/xlsx_zip_strategy.h"

namespace qm::sheets {

std::vector<std::unique_ptr<ExcelParseStrategy>> strategiesFor(ExcelContentKind kind) {
    std::vector<std::unique_ptr<ExcelParseStrategy>> out;
    switch (kind) {
        case ExcelContentKind::zip:
            out.push_back(std::make_unique<TableParserStrategy>());
            out.push_back(std::make_unique<XlsxZipStrategy>());
            break;
        case ExcelContentKind::ole2:
            out.push_back(std::make_unique<XlsParserStrategy>());
            break;
        case ExcelContentKind::html:
            out.push_back(std::make_unique<HtmlTableStrategy>());
            break;
        case ExcelContentKind::spreadsheetXml:
            out.push_back(std::make_unique<SpreadsheetXmlStrategy>());
            break;
        case ExcelContentKind::text:
            out.push_back(std::make_unique<TableParserStrategy>());
            break;
    }
    return out;
}

QList<ExcelSheetInfo> parseBytes(const QByteArray& bytes, const QString& fileName) {
    if (bytes.size() > kMaxInputBytes)
        throw ExcelParseException(QStringLiteral("文件超过 256 MiB，无法解析"));
    QStringList notes;
    const auto message = [&] {
        return QStringLiteral("无法解析 Excel 文件（") + notes.join(QStringLiteral("；")) +
               QStringLiteral("）");
    };
    for (const auto& strategy : strategiesFor(ExcelFormatDetector::detect(bytes))) {
        // Each reader's memory is gone when it returns, so each gets the whole budget.
        ParseBudget budget;
        try {
            QList<ExcelSheetInfo> sheets = strategy->parseAllSheets(bytes, fileName, budget);
            if (std::any_of(sheets.begin(), sheets.end(),
                            [](const ExcelSheetInfo& s) { return s.hasData(); }))
                return sheets;
            notes << strategy->name() + QStringLiteral(": 解析成功但无有效数据");
        } catch (const ParseLimitError& e) {
            notes << strategy->name() + QStringLiteral(": ") + QString::fromStdString(e.what());
            throw ExcelParseException(message());
        } catch (const std::bad_alloc&) {
            notes << strategy->name() + QStringLiteral(": 内存不足");
            throw ExcelParseException(message());
        } catch (const std::exception& e) {
            notes << strategy->name() + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    throw ExcelParseException(message());
}

QList<ExcelSheetInfo> parseSource(const ExcelSource& source) {
    return parseBytes(readBytes(source), fileNameOf(source));
}

std::int64_t footprintOf(const QList<ExcelSheetInfo>& sheets) {
    std::int64_t total = 0;
    for (const ExcelSheetInfo& s : sheets) {
        for (const QString& h : s.headers) total += textCost(h.size());
        total += s.rows.footprint();
    }
    return total;
}

}  // namespace qm::sheets
