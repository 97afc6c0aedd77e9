#include "spreadsheet/readers/excel_parser.h"

#include <QHash>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/async/await_built.h"
#include "foundation/async/pending.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/process/reader_queue.h"
#include "spreadsheet/readers/process/sheet_import.h"

namespace qm::sheets {

// What the facade sets on an import's control while it runs.
struct ImportControlAccess {
    static void setWaiting(ImportControl& c, bool on) { c.setWaiting(on); }
    static std::function<void()>& stop(ImportControl& c) { return c.stop_; }
};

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

// One parse of a key, shared by the callers that joined it. It goes on while one of them
// still wants it.
struct Run {
    struct Caller {
        Pending<QList<ExcelSheetInfo>> result;
        std::weak_ptr<ImportControl> control;
    };
    QString key;
    std::shared_ptr<ChildCancel> cancel = std::make_shared<ChildCancel>();
    std::shared_ptr<ReaderQueue::Turn> turn;
    std::vector<Caller> callers;
    int wanted = 0;  // callers not cancelled
    bool waiting = false;
};

// UI thread only.
struct Shared {
    QHash<QString, std::shared_ptr<Run>> inFlight;
    std::vector<std::shared_ptr<Run>> runs;             // every run not yet ended
    std::deque<Cached> cache;                           // oldest first
    std::vector<std::shared_ptr<ChildCancel>> hashing;  // the keys being worked out
    int started = 0;
    SheetImportLimits limits;
};

Shared& shared() {
    static Shared s;
    return s;
}

// The readers' waits, one thread each: the queue bounds how many run at once, and the global
// pool's threads stay free for other work.
QThreadPool& readerWaits() {
    static auto* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(256);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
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

void setWaiting(Run& run, bool on) {
    run.waiting = on;
    for (const Run::Caller& c : run.callers)
        if (const auto control = c.control.lock()) ImportControlAccess::setWaiting(*control, on);
}

// No caller wants the run any more: its reader is stopped, or its turn given up, and a new
// call for the key starts afresh.
void abandon(const std::shared_ptr<Run>& run) {
    if (const auto it = shared().inFlight.constFind(run->key);
        it != shared().inFlight.constEnd() && *it == run)
        shared().inFlight.erase(it);
    run->cancel->cancel();
    if (run->turn && !run->turn->admitted) {
        ReaderQueue::shared().leave(run->turn);
        run->turn->ready.completeError(ExcelImportCancelled());
    }
}

void end(const std::shared_ptr<Run>& run, const QList<ExcelSheetInfo>* sheets,
         std::exception_ptr error) {
    if (const auto it = shared().inFlight.constFind(run->key);
        it != shared().inFlight.constEnd() && *it == run)
        shared().inFlight.erase(it);
    std::erase(shared().runs, run);
    setWaiting(*run, false);
    // Completing resumes the callers, which may start parses of their own.
    const std::vector<Run::Caller> callers = std::move(run->callers);
    for (const Run::Caller& c : callers) {
        if (const auto control = c.control.lock()) ImportControlAccess::stop(*control) = nullptr;
        Pending<QList<ExcelSheetInfo>> result = c.result;
        if (sheets)
            znCompleteSafe(result, *sheets);
        else
            znCompleteErrorSafe(result, error);
    }
}

// The parse proper, detached: it ends the run whatever happens.
QCoro::Task<void> runParse(std::shared_ptr<Run> run, ExcelSource source) {
    for (const Cached& c : shared().cache)
        if (c.key == run->key) {
            const QList<ExcelSheetInfo> sheets = c.sheets;
            end(run, &sheets, nullptr);
            co_return;
        }
    ++shared().started;
    const SheetImportLimits limits = shared().limits;
    std::exception_ptr error;
    Outcome outcome;
    try {
        // A path that names no file is said at once, not after waiting for a turn.
        checkSource(source);
        run->turn =
            ReaderQueue::shared().ask(limits.memoryMb > 0 ? limits.memoryMb : readerMemoryMb());
        if (!run->turn->admitted) {
            setWaiting(*run, true);
            const Pending<void> ready = run->turn->ready;
            co_await ready;
            setWaiting(*run, false);
        }
        const auto cancel = run->cancel;
        auto work = QtConcurrent::run(&readerWaits(), [source, cancel, limits]() -> Outcome {
            try {
                Outcome o;
                o.sheets = importInChild(source, limits, cancel.get());
                o.footprint = footprintOf(o.sheets);
                return o;
            } catch (...) {
                return Outcome{{}, 0, std::current_exception()};
            }
        });
        outcome = co_await work;
        error = outcome.error;
    } catch (...) {
        error = std::current_exception();
    }
    ReaderQueue::shared().leave(run->turn);
    if (error) {
        end(run, nullptr, error);
        co_return;
    }
    store(run->key, outcome.sheets, outcome.footprint);
    // Read before the cancel reached the reader: kept for the next call, but the callers
    // asked for it no more.
    if (run->wanted == 0) {
        end(run, nullptr, std::make_exception_ptr(ExcelImportCancelled()));
        co_return;
    }
    end(run, &outcome.sheets, nullptr);
}

}  // namespace

QCoro::Task<QList<ExcelSheetInfo>> ExcelParseFacade::parse(ExcelSource source,
                                                           std::shared_ptr<ImportControl> control) {
    if (control && control->cancelled()) throw ExcelImportCancelled();
    QString key;
    if (std::holds_alternative<ExcelBytesSource>(source)) {
        // Hashing a large file takes a while: off the UI thread, and a cancel (its own or
        // cancelAll) ends it there.
        const auto cancel = std::make_shared<ChildCancel>();
        shared().hashing.push_back(cancel);
        if (control) ImportControlAccess::stop(*control) = [cancel] { cancel->cancel(); };
        const auto forget = qScopeGuard([cancel, control] {
            std::erase(shared().hashing, cancel);
            if (control) ImportControlAccess::stop(*control) = nullptr;
        });
        auto hashing = QtConcurrent::run(
            [source, cancel] { return cacheKeyOf(source, [&] { return cancel->cancelled(); }); });
        const std::optional<QString> hashed = co_await hashing;
        if (!hashed) throw ExcelImportCancelled();
        key = *hashed;
    } else {
        key = cacheKeyOf(source);
    }
    if (control && control->cancelled()) throw ExcelImportCancelled();
    std::shared_ptr<Run> run = shared().inFlight.value(key);
    const bool starting = !run;
    if (starting) {
        run = std::make_shared<Run>();
        run->key = key;
        shared().inFlight.insert(key, run);
        shared().runs.push_back(run);
    }
    Pending<QList<ExcelSheetInfo>> mine;
    run->callers.push_back({mine, control});
    ++run->wanted;
    if (control) {
        const std::weak_ptr<Run> weak = run;
        ImportControlAccess::stop(*control) = [weak, mine]() mutable {
            const auto r = weak.lock();
            if (!r || mine.isCompleted()) return;
            // The last caller's cancel ends the run, which fails every caller once its reader
            // has gone; another's leaves the run to those that still want it.
            if (--r->wanted == 0)
                abandon(r);
            else
                mine.completeError(ExcelImportCancelled());
        };
        if (run->waiting) ImportControlAccess::setWaiting(*control, true);
    }
    if (starting) auto detached = runParse(run, std::move(source));
    try {
        QList<ExcelSheetInfo> sheets = co_await mine;
        if (control) ImportControlAccess::setWaiting(*control, false);
        co_return sheets;
    } catch (...) {
        // A cancel (its own or cancelAll) leaves it waiting no more.
        if (control) {
            ImportControlAccess::stop(*control) = nullptr;
            ImportControlAccess::setWaiting(*control, false);
        }
        throw;
    }
}

void ExcelParseFacade::cancelAll() {
    for (const auto& cancel : shared().hashing) cancel->cancel();
    const std::vector<std::shared_ptr<Run>> runs = shared().runs;
    for (const auto& run : runs) {
        run->wanted = 0;
        abandon(run);
    }
}

void ImportControl::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (const auto stop = std::exchange(stop_, nullptr)) stop();
}

void ImportControl::setWaiting(bool on) {
    if (waiting_ == on) return;
    waiting_ = on;
    if (onWaiting) onWaiting(on);
}

int ExcelParseFacade::parsesWaiting() {
    int n = 0;
    for (const auto& run : shared().runs)
        if (run->waiting) ++n;
    return n;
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

QCoro::Task<QList<ExcelSheetInfo>> ExcelParser::parseAllSheets(
    QString filePath, std::shared_ptr<ImportControl> control) {
    auto task = facade_.parse(ExcelPathSource{std::move(filePath)}, std::move(control));
    co_return co_await std::move(task);
}

QCoro::Task<QList<ExcelSheetInfo>> ExcelParser::parseAllSheetsFromBytes(
    QByteArray bytes, QString fileName, std::shared_ptr<ImportControl> control) {
    auto task =
        facade_.parse(ExcelBytesSource{std::move(bytes), std::move(fileName)}, std::move(control));
    co_return co_await std::move(task);
}

}  // namespace qm::sheets
