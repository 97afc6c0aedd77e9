#include "spreadsheet/readers/excel_parse_pipeline.h"

#include <QFile>
#include <QStringList>
#include <cstring>
#include <optional>
#include <unordered_set>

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

namespace {

// Tries the kind's readers in order, each through `run`, until one yields a sheet with data.
template <class Run>
QList<ExcelSheetInfo> tryReaders(ExcelContentKind kind, const Run& run) {
    QStringList notes;
    // What the user is told when no reader reads the file: a memory refusal, or a password,
    // says more than "no data".
    std::optional<ExcelParseException::Reason> reason;
    std::int64_t limit = 0;
    QString sheet;
    const auto failure = [&] {
        return ExcelParseException(kFailedPrefix + notes.join(kNoteSeparator) + kFailedSuffix,
                                   reason.value_or(ExcelParseException::Reason::unreadable), limit,
                                   sheet);
    };
    for (const auto& strategy : strategiesFor(kind)) {
        // Each reader's memory is gone when it returns, so each gets the whole budget. A refusal
        // for size is final: the next reader would meet the same cells and strings, and pay
        // for them again before it refused as well. Only a reader that failed on the format
        // leaves the next its try.
        ParseBudget budget;
        try {
            QList<ExcelSheetInfo> sheets = run(*strategy, budget);
            if (std::any_of(sheets.begin(), sheets.end(),
                            [](const ExcelSheetInfo& s) { return s.hasData(); }))
                return sheets;
            notes << strategy->name() + kNoDataNote;
        } catch (const ParseLimitError& e) {
            notes << strategy->name() + QStringLiteral(": ") + QString::fromStdString(e.what());
            reason = ExcelParseException::Reason::tooLarge;
            limit = e.limit();
            if (const auto* s = dynamic_cast<const SheetTooLargeError*>(&e)) sheet = s->sheet();
            throw failure();
        } catch (const UnclosedQuoteError& e) {
            notes << strategy->name() + QStringLiteral(": ") + QString::fromUtf8(e.what());
            reason = ExcelParseException::Reason::unclosedQuote;
            limit = e.row();
        } catch (const std::bad_alloc&) {
            // The system's limit, not the budget's, was met: in the reader process, its own.
            notes << strategy->name() + QStringLiteral(": out of memory");
            reason = ExcelParseException::Reason::memoryLimit;
            throw failure();
        } catch (const std::exception& e) {
            notes << strategy->name() + QStringLiteral(": ") + QString::fromUtf8(e.what());
            if (!reason && std::strcmp(e.what(), kPasswordProtected) == 0)
                reason = ExcelParseException::Reason::passwordProtected;
        }
    }
    throw failure();
}

}  // namespace

QList<ExcelSheetInfo> parseBytes(const QByteArray& bytes, const QString& fileName) {
    checkInputSize(bytes.size());
    // No reader has anything to try: the file is empty, whatever its name promises.
    if (bytes.isEmpty()) throw SourceReadError(fileName, SourceReadError::Kind::empty);
    return tryReaders(ExcelFormatDetector::detect(bytes),
                      [&](const ExcelParseStrategy& strategy, ParseBudget& budget) {
                          return strategy.parseAllSheets(bytes, fileName, budget);
                      });
}

QList<ExcelSheetInfo> parseSource(const ExcelSource& source) {
    // A csv file is read from the file a piece at a time: its bytes are never held beside the
    // rows they become. Its kind shows in its first bytes, as the detector reads no more.
    const QString name = fileNameOf(source);
    if (const auto* path = std::get_if<ExcelPathSource>(&source);
        path && name.toLower().endsWith(u".csv")) {
        checkSource(source);
        // Every pass over the file counts as it reads: the extent's, then the reading proper.
        ProgressFile file(path->filePath);
        if (!file.open(QIODevice::ReadOnly)) throw unopened(path->filePath);
        checkInputSize(file.size());
        const QByteArray head = file.peek(8192);
        if (head.isEmpty() && file.error() != QFileDevice::NoError)
            throw SourceReadError(path->filePath, SourceReadError::Kind::unreadable);
        if (head.isEmpty()) throw SourceReadError(path->filePath, SourceReadError::Kind::empty);
        const ExcelContentKind kind = ExcelFormatDetector::detect(head);
        if (kind == ExcelContentKind::text) {
            return tryReaders(kind, [&](const ExcelParseStrategy& strategy, ParseBudget& budget) {
                if (!file.seek(0))
                    throw SourceReadError(path->filePath, SourceReadError::Kind::unreadable);
                if (const auto* csv = dynamic_cast<const TableParserStrategy*>(&strategy))
                    return csv->parseCsv(file, budget);
                return strategy.parseAllSheets(file.readAll(), name, budget);
            });
        }
    }
    const QByteArray bytes = readBytes(source);
    // Said of the path, where there is one, as every other reason a file is not read.
    if (const auto* path = std::get_if<ExcelPathSource>(&source); path && bytes.isEmpty())
        throw SourceReadError(path->filePath, SourceReadError::Kind::empty);
    return parseBytes(bytes, name);
}

std::int64_t footprintOf(const QList<ExcelSheetInfo>& sheets) {
    std::int64_t total = 0;
    std::unordered_set<const void*> seen;  // texts and rows shared, counted once
    for (const ExcelSheetInfo& s : sheets) {
        if (seen.insert(s.headers.constData()).second)
            for (const QString& h : s.headers) total += textCost(h.size());
        total += s.rows.footprint(seen);
    }
    return total;
}

}  // namespace qm::sheets
