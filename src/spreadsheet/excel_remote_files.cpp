/*
 * Holds the shared list of cloud spreadsheets and reloads it through the current ExcelService.
 * refresh replaces the list and resets the error state on success; on failure it keeps the list,
 * records the error and rethrows. ExcelNetworkRecovery::retry runs refresh through
 * ExcelRetryPolicy, which turns those exceptions into counted attempts, and then sets the gave-up
 * flag. The find methods search the loaded list alone and make no call to the service.
 */
#include "spreadsheet/excel_remote_files.h"

#include "foundation/async/clock.h"
#include "services/content_services.h"
#include "spreadsheet/excel_semantics.h"

namespace qm::spreadsheet {

namespace {
// Null selects the program's own service. The pointer is not owned, so the service has to outlive
// its use here.
services::ExcelService* gService = nullptr;
}  // namespace

QString ExcelFileModelExt::displayName(const ExcelFileModel& f) {
    return f.fileName && !f.fileName->isEmpty() ? *f.fileName : ExcelSemantics::untitledFileName();
}

QString ExcelFileModelExt::idText(const ExcelFileModel& f) {
    return f.id ? QString::number(*f.id) : QString();
}

// The attempt count carries over between runs: success sets it to 0, but after three failures it
// stays at 3 and a later run returns false without calling `action` until resetAttempts. Both
// callables are taken by value, so they live in the coroutine while it is suspended.
QCoro::Task<bool> ExcelRetryPolicy::run(std::function<QCoro::Task<void>()> action,
                                        std::function<QCoro::Task<void>(int ms)> sleep) {
    if (running_) co_return false;
    running_ = true;
    while (attempts_ < kMaxAttempts) {
        ++attempts_;
        bool ok = true;
        try {
            auto attempt = action();
            co_await std::move(attempt);
        } catch (...) {
            // C++ does not allow co_await inside a catch handler, so the outcome is kept in a flag
            // and the pause comes after the handler.
            ok = false;
        }
        if (ok) {
            attempts_ = 0;
            running_ = false;
            co_return true;
        }
        // No pause follows the last attempt: three failures from a fresh count wait twice, 1000 ms
        // in all.
        if (attempts_ >= kMaxAttempts) break;
        bool slept = true;
        try {
            auto pause = sleep(kDelayMs);
            co_await std::move(pause);
        } catch (...) {
            slept = false;
        }
        // A pause that throws ends the run early, with the count possibly still below three.
        if (!slept) break;
    }
    running_ = false;
    co_return false;
}

ExcelRemoteFiles& ExcelRemoteFiles::instance() {
    static ExcelRemoteFiles files;
    return files;
}

void ExcelRemoteFiles::setService(services::ExcelService* service) {
    gService = service;
}

services::ExcelService& ExcelRemoteFiles::service() {
    return gService ? *gService : services::ExcelService::instance();
}

void ExcelRemoteFiles::setGaveUp(bool v) {
    if (gaveUp_ == v) return;
    gaveUp_ = v;
    emit errorChanged();
}

void ExcelRemoteFiles::beginLoading() {
    // Counts overlapping loads, so two refreshes at once emit one `true` at the first start and
    // one `false` at the last end.
    if (loading_++ == 0) emit loadingChanged(true);
}

void ExcelRemoteFiles::endLoading() {
    // The check for a positive count matters after resetForTests, which sets it to 0 even if a
    // load is still going.
    if (loading_ > 0 && --loading_ == 0) emit loadingChanged(false);
}

QCoro::Task<void> ExcelRemoteFiles::refresh() {
    beginLoading();
    try {
        auto listing = service().getList();
        files_ = co_await std::move(listing);
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
        failed_ = true;
        endLoading();
        emit errorChanged();
        throw;
    }
    error_.clear();
    failed_ = false;
    // Set directly and not through setGaveUp, since errorChanged is emitted below in any case;
    // listeners then see all fields already updated.
    gaveUp_ = false;
    endLoading();
    emit filesChanged();
    emit errorChanged();
}

QCoro::Task<void> ExcelRemoteFiles::deleteFiles(QList<std::int64_t> ids) {
    if (ids.isEmpty()) co_return;
    {
        auto deleting = service().deleteFiles(ids);
        co_await std::move(deleting);
    }
    try {
        auto refreshing = refresh();
        co_await std::move(refreshing);
    } catch (...) {
        // The files are gone; the list shows the refresh's error itself.
    }
}

std::optional<ExcelFileModel> ExcelRemoteFiles::findUsableById(const QString& idText) const {
    for (const ExcelFileModel& f : files_) {
        // A file with the right id but no usable path is passed over and the search goes on.
        if (ExcelFileModelExt::idText(f) == idText && f.filePath &&
            ExcelSemantics::isUsableUrl(*f.filePath))
            return f;
    }
    return std::nullopt;
}

std::optional<ExcelFileModel> ExcelRemoteFiles::findById(const QString& idText) const {
    if (idText.isEmpty()) return std::nullopt;
    for (const ExcelFileModel& f : files_) {
        if (ExcelFileModelExt::idText(f) == idText) return f;
    }
    return std::nullopt;
}

std::optional<ExcelFileModel> ExcelRemoteFiles::findByName(const QString& name) const {
    if (name.isEmpty()) return std::nullopt;
    for (const ExcelFileModel& f : files_) {
        // Testing the display name too lets a file without a name be found under the untitled
        // name.
        if (f.fileName.value_or(QString()) == name || ExcelFileModelExt::displayName(f) == name)
            return f;
    }
    return std::nullopt;
}

void ExcelRemoteFiles::resetForTests() {
    files_.clear();
    loading_ = 0;
    error_.clear();
    failed_ = false;
    gaveUp_ = false;
}

ExcelNetworkRecovery& ExcelNetworkRecovery::instance() {
    static ExcelNetworkRecovery recovery;
    return recovery;
}

QCoro::Task<bool> ExcelNetworkRecovery::retry() {
    auto& remote = ExcelRemoteFiles::instance();
    // Does nothing unless the last finished refresh failed, or while an earlier retry is still
    // running.
    if (!remote.failed() || policy_.running()) co_return false;
    auto running = policy_.run(
        []() -> QCoro::Task<void> {
            auto refreshing = ExcelRemoteFiles::instance().refresh();
            co_await std::move(refreshing);
        },
        [](int ms) -> QCoro::Task<void> { co_await delayMs(ms); });
    const bool ok = co_await std::move(running);
    // More than 2 means all three attempts were used, so a run cut short by a failed pause does
    // not count as giving up.
    remote.setGaveUp(ok ? false : policy_.attempts() > 2);
    co_return ok;
}

}  // namespace qm::spreadsheet

#include "moc_excel_remote_files.cpp"
