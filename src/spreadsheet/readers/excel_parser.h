#pragma once
// The entry points the spreadsheet state calls. A parse runs in the reader process (waited
// for on a worker), so what a file costs is bounded by that process's limits and the user can
// cancel it; every reader shares one budget (reader_queue.h), so a parse may wait its turn.
// The join of parses in flight and the cache of the last results stay on the UI thread.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "spreadsheet/readers/excel_source.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

struct SheetImportLimits;

// One import's own handle, held by whoever started it (a tab's spreadsheet state): its Cancel
// ends only this import, and it tells whether the import waits for the readers ahead of it.
// UI thread.
class ImportControl {
public:
    // The import fails with ExcelImportCancelled at once; its reader is stopped unless another
    // import of the same file still waits for it.
    void cancel();
    bool cancelled() const { return cancelled_; }
    bool waiting() const { return waiting_; }
    // Called when the import starts or stops waiting for its turn.
    std::function<void(bool waiting)> onWaiting;

private:
    friend struct ImportControlAccess;
    void setWaiting(bool on);
    bool cancelled_ = false;
    bool waiting_ = false;
    std::function<void()> stop_;  // set while the import runs
};

class ExcelParseFacade {
public:
    // Sheets of which at least one has data; concurrent calls for one key share one parse.
    // Fails with ExcelParseException, or with the source's own SourceReadError;
    // ExcelImportCancelled once cancelled, through `control` or cancelAll.
    QCoro::Task<QList<ExcelSheetInfo>> parse(ExcelSource source,
                                             std::shared_ptr<ImportControl> control = {});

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
    static int parsesWaiting();  // parses waiting for their turn

    static constexpr int kMaxCachedFiles = 8;
    static constexpr std::int64_t kMaxCachedBytes = std::int64_t(512) << 20;
};

class ExcelParser {
public:
    static ExcelParser& instance();
    QCoro::Task<QList<ExcelSheetInfo>> parseAllSheets(QString filePath,
                                                      std::shared_ptr<ImportControl> control = {});
    QCoro::Task<QList<ExcelSheetInfo>> parseAllSheetsFromBytes(
        QByteArray bytes, QString fileName, std::shared_ptr<ImportControl> control = {});
    // Cancels the parses in flight (ExcelParseFacade::cancelAll).
    void cancel() { ExcelParseFacade::cancelAll(); }

private:
    ExcelParseFacade facade_;
};

}  // namespace qm::sheets
