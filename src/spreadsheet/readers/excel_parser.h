#pragma once
// The entry points the spreadsheet state calls. A parse runs in the reader process (waited
// for on a worker), so what a file costs is bounded by that process's limits and the user can
// cancel it; the join of parses in flight and the cache of the last results stay on the UI
// thread.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "spreadsheet/readers/excel_source.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

struct SheetImportLimits;

class ExcelParseFacade {
public:
    // Sheets of which at least one has data; concurrent calls for one key share one parse.
    // Fails with ExcelParseException, or with the source's own SourceReadError;
    // ExcelImportCancelled once cancelled.
    QCoro::Task<QList<ExcelSheetInfo>> parse(ExcelSource source);

    // Cancels every parse in flight: each reader process is stopped at once and its callers
    // fail with ExcelImportCancelled. UI thread.
    static void cancelAll();
    // The reader process's limits (tests set tighter ones); UI thread.
    static void setLimits(const SheetImportLimits& limits);
    static SheetImportLimits limits();

    // Process-wide, for tests and tools.
    static void clearCache();
    static int cachedCount();
    static bool isCached(const QString& key);
    static int parsesStarted();  // parses that went to a worker since start

    static constexpr int kMaxCachedFiles = 8;
    static constexpr std::int64_t kMaxCachedBytes = std::int64_t(512) << 20;
};

class ExcelParser {
public:
    static ExcelParser& instance();
    QCoro::Task<QList<ExcelSheetInfo>> parseAllSheets(QString filePath);
    QCoro::Task<QList<ExcelSheetInfo>> parseAllSheetsFromBytes(QByteArray bytes, QString fileName);
    // Cancels the parses in flight (ExcelParseFacade::cancelAll).
    void cancel() { ExcelParseFacade::cancelAll(); }

private:
    ExcelParseFacade facade_;
};

}  // namespace qm::sheets
