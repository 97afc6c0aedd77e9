#include "spreadsheet/readers/excel_parser.h"

#include <QHash>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "foundation/async/await_built.h"
#include "foundation/async/pending.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/process/sheet_import.h"

namespace qm::sheets {

namespace {

struct Outcome {
    QList<ExcelSheetInfo> sheets;
    std::int64_t footprint = 0;
    std::exception_ptr error;
};

struct Cached {
    QString key;
    QList<ExcelSheetInfo> sheets;
    std::int64_t footprint = 0;
};

// UI thread only.
struct Shared {
    QHash<QString, Pending<QList<ExcelSheetInfo>>> inFlight;
    std::deque<Cached> cache;  // oldest first
    int started = 0;
    // The cancels of the parses in flight.
    std::vector<std::shared_ptr<ChildCancel>> cancels;
    SheetImportLimits limits;
};

Shared& shared() {
    static Shared s;
    return s;
}

void store(const QString& key, const QList<ExcelSheetInfo>& sheets, std::int64_t footprint) {
    auto& cache = shared().cache;
    std::erase_if(cache, [&](const Cached& c) { return c.key == key; });
    cache.push_back({key, sheets, footprint});
    const auto total = [&] {
        std::int64_t t = 0;
        for (const Cached& c : cache) t += c.footprint;
        return t;
    };
    while (cache.size() > size_t(ExcelParseFacade::kMaxCachedFiles) ||
           (cache.size() > 1 && total() > ExcelParseFacade::kMaxCachedBytes))
        cache.pop_front();
}

QCoro::Task<QList<ExcelSheetInfo>> parseProper(QString key, ExcelSource source,
                                               std::shared_ptr<ChildCancel> cancel) {
    for (const Cached& c : shared().cache)
        if (c.key == key) co_return c.sheets;
    ++shared().started;
    const SheetImportLimits limits = shared().limits;
    auto work = QtConcurrent::run([source, cancel, limits]() -> Outcome {
        try {
            Outcome o;
            o.sheets = importInChild(source, limits, cancel.get());
            o.footprint = footprintOf(o.sheets);
            return o;
        } catch (...) {
            return Outcome{{}, 0, std::current_exception()};
        }
    });
    Outcome outcome = co_await work;
    if (outcome.error) std::rethrow_exception(outcome.error);
    store(key, outcome.sheets, outcome.footprint);
    co_return outcome.sheets;
}

}  // namespace

QCoro::Task<QList<ExcelSheetInfo>> ExcelParseFacade::parse(ExcelSource source) {
    // A cancel reaches the parse from its start, the hashing of its bytes too.
    const auto cancel = std::make_shared<ChildCancel>();
    shared().cancels.push_back(cancel);
    const auto forget = qScopeGuard([cancel] { std::erase(shared().cancels, cancel); });
    QString key;
    if (std::holds_alternative<ExcelBytesSource>(source)) {
        // Hashing a large file takes a while: off the UI thread.
        auto hashing = QtConcurrent::run(
            [source, cancel] { return cacheKeyOf(source, [&] { return cancel->cancelled(); }); });
        const std::optional<QString> hashed = co_await hashing;
        if (!hashed) throw ExcelImportCancelled();
        key = *hashed;
    } else {
        key = cacheKeyOf(source);
    }
    if (cancel->cancelled()) throw ExcelImportCancelled();
    if (const auto it = shared().inFlight.constFind(key); it != shared().inFlight.constEnd()) {
        const Pending<QList<ExcelSheetInfo>> joined = *it;
        co_return co_await joined;
    }
    Pending<QList<ExcelSheetInfo>> pending;
    shared().inFlight.insert(key, pending);
    try {
        auto running = parseProper(key, std::move(source), cancel);
        QList<ExcelSheetInfo> sheets = co_await std::move(running);
        shared().inFlight.remove(key);
        pending.complete(sheets);
        co_return sheets;
    } catch (...) {
        shared().inFlight.remove(key);
        pending.completeError(std::current_exception());
        throw;
    }
}

void ExcelParseFacade::cancelAll() {
    for (const auto& c : shared().cancels) c->cancel();
}

void ExcelParseFacade::setLimits(const SheetImportLimits& limits) {
    shared().limits = limits;
}

SheetImportLimits ExcelParseFacade::limits() {
    return shared().limits;
}

void ExcelParseFacade::clearCache() {
    shared().cache.clear();
}

int ExcelParseFacade::cachedCount() {
    return int(shared().cache.size());
}

bool ExcelParseFacade::isCached(const QString& key) {
    const auto& c = shared().cache;
    return std::any_of(c.begin(), c.end(), [&](const Cached& e) { return e.key == key; });
}

int ExcelParseFacade::parsesStarted() {
    return shared().started;
}

ExcelParser& ExcelParser::instance() {
    static ExcelParser parser;
    return parser;
}

QCoro::Task<QList<ExcelSheetInfo>> ExcelParser::parseAllSheets(QString filePath) {
    auto task = facade_.parse(ExcelPathSource{std::move(filePath)});
    co_return co_await std::move(task);
}

QCoro::Task<QList<ExcelSheetInfo>> ExcelParser::parseAllSheetsFromBytes(QByteArray bytes,
                                                                        QString fileName) {
    auto task = facade_.parse(ExcelBytesSource{std::move(bytes), std::move(fileName)});
    co_return co_await std::move(task);
}

}  // namespace qm::sheets
