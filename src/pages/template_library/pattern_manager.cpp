/*
 * Deletes, renames and copies library templates, with the list type deciding which stores are
 * changed and in what order. deletePatternDataModels and resetName do the store work and show
 * nothing themselves. The ShowToast methods wrap them, or the reads and the save of a copy, and
 * report the outcome through the LibraryUi callbacks. The PatternManager methods are coroutines
 * that take services and callbacks by reference, so the caller must keep both alive until the task
 * ends.
 */
#include "pages/template_library/pattern_manager.h"

#include "editor/files/template_records.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::library {

LibraryUi LibraryUi::program() {
    LibraryUi ui;
    // The key is translated when the toast is shown, not when the callbacks are built, so one
    // LibraryUi stays usable after the language changes.
    ui.errorToast = [](const QString& k) { widgets::AppToast::error(l10n::translate(k)); };
    ui.successToast = [](const QString& k) { widgets::AppToast::success(l10n::translate(k)); };
    ui.warningToast = [](const QString& k) { widgets::AppToast::warning(l10n::translate(k)); };
    ui.showLoading = [] { widgets::ZNSmartDialogUtils::showLoading(); };
    ui.dismissLoading = [] { widgets::ZNSmartDialogUtils::dismissLoading(); };
    return ui;
}

namespace {

// Calling an empty std::function throws std::bad_function_call, so both overloads skip an unset
// callback and a LibraryUi may be filled only in part.
void call(const std::function<void(const QString&)>& f, const QString& key) {
    if (f) f(key);
}

void call(const std::function<void()>& f) {
    if (f) f();
}

// The cloud is told but not waited for: the local delete stands whatever it answers.
void deleteInCloudUnawaited(std::shared_ptr<services::PatternInfoService> cloud, QStringList ids) {
    // The service and the ids are parameters, not captures: parameters are kept in the coroutine
    // frame, while the closure is gone as soon as this statement ends. The shared_ptr keeps the
    // service alive until the request finishes.
    auto run = [](std::shared_ptr<services::PatternInfoService> c,
                  QStringList i) -> QCoro::Task<void> {
        // Nobody awaits this task, so an exception that left it would reach no one; it is logged
        // here instead.
        try {
            auto deleting = c->deletePatterns(std::move(i));
            co_await std::move(deleting);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("cloud delete failed: %1").arg(e.what()));
        }
    }(std::move(cloud), std::move(ids));
    Q_UNUSED(run);
}

void deleteFoldersUnawaited(std::shared_ptr<const editor::TemplateFiles> files, QStringList ids) {
    auto run = [](std::shared_ptr<const editor::TemplateFiles> f,
                  QStringList i) -> QCoro::Task<void> {
        // The task's own shared_ptr keeps the files object alive while the folders are being
        // removed, even after the caller has dropped its services.
        auto deleting = f->deletePathLocalTemplateFiles(std::move(i));
        co_await std::move(deleting);
    }(std::move(files), std::move(ids));
    Q_UNUSED(run);
}

}  // namespace

QCoro::Task<bool> PatternManager::deletePatternDataModels(std::vector<core::PatternData> records,
                                                          PatternDataType type,
                                                          const LibraryServices& s) {
    using editor::PatternDataModelListExt::cloudIdList;
    using editor::PatternDataModelListExt::localIdList;
    // Taken before the records are replaced below, because the cloud lists need the ids of the
    // records that were passed in.
    const QStringList cloudIds = cloudIdList(records);
    // For the cloud lists the passed records only supply cloud ids; the work goes on with the
    // local rows that carry those ids. Deleting cloud id "c7" while one of three local rows has it
    // leaves that one row in records, and with no such row the list ends up empty.
    if (type != PatternDataType::listLocalMine) {
        auto reading = s.dao().queryPatternLocalLists();
        const auto rows = co_await std::move(reading);
        records.clear();
        for (const auto& r : rows)
            if (!r.cloudId.isEmpty() && cloudIds.contains(r.cloudId)) records.push_back(r);
    }
    // A local id that cannot name a folder stops the delete before anything is touched.
    for (const auto& r : records) {
        // An empty local id passes this check. One bad id refuses the whole batch, not just its
        // own record.
        if (!r.localId.isEmpty() && !LibraryRecords::hasSafeLocalId(r)) {
            AppLogger::warning(QStringLiteral("template with an unsafe local id not deleted"));
            co_return false;
        }
    }
    const QStringList localIds = localIdList(records);
    // The local list deletes its rows first and awaits them. Folders and cloud follow only once
    // that has succeeded, so a failed row delete leaves both as they were. The flag starts true so
    // that records without local ids still go on to the cloud step.
    if (type == PatternDataType::listLocalMine) {
        bool deleted = true;
        if (!localIds.isEmpty()) {
            auto deleting = s.dao().deletePatternsByLocalIDS(localIds);
            deleted = co_await std::move(deleting);
        }
        if (!deleted) co_return false;
        deleteFoldersUnawaited(s.files, localIds);
        if (!cloudIds.isEmpty()) deleteInCloudUnawaited(s.cloud, cloudIds);
        co_return true;
    }
    // For the cloud lists the order is reversed: the cloud must agree before anything local goes,
    // and a refusal ends here with folders and rows untouched. An exception from the request
    // passes to the caller, which also happens before any local delete.
    if (!cloudIds.isEmpty()) {
        auto asking = s.cloud->deletePatterns(cloudIds);
        const auto answer = co_await std::move(asking);
        if (!answer.success) co_return false;
    }
    deleteFoldersUnawaited(s.files, localIds);
    // With no local copy the cloud's agreement is the whole result; otherwise the result is that
    // of the row delete.
    if (localIds.isEmpty()) co_return true;
    auto deleting = s.dao().deletePatternsByLocalIDS(localIds);
    co_return co_await std::move(deleting);
}

// Failure is never reported as such: an exception, an empty answer or a list type without a rename
// branch, such as the shared list, gives back the record with its old name. Callers have to
// compare names to learn the outcome.
QCoro::Task<core::PatternData> PatternManager::resetName(PatternDataType type,
                                                         core::PatternData record, QString name,
                                                         const LibraryServices& s) {
    if (type == PatternDataType::listLocalMine) {
        std::optional<core::PatternData> changed;
        try {
            auto modifying = s.dao().modifyName(name, record);
            changed = co_await std::move(modifying);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("template not renamed: %1").arg(e.what()));
        }
        // Covers both an exception, which leaves the optional empty, and a modifyName that
        // returned nothing.
        co_return changed.value_or(record);
    }
    if (type == PatternDataType::listCloudMine) {
        try {
            auto renaming = s.cloud->resetCouldName(record.cloudId, name);
            const auto answer = co_await std::move(renaming);
            if (answer.success) co_return answer.data.value_or(record);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("cloud template not renamed: %1").arg(e.what()));
        }
    }
    co_return record;
}

QCoro::Task<std::optional<core::PatternData>> PatternManager::resetNameShowToast(
    PatternDataType type, core::PatternData record, QString name, const LibraryServices& s,
    const LibraryUi& ui) {
    if (record.name == name) co_return record;
    auto renaming = resetName(type, record, name, s);
    const core::PatternData renamed = co_await std::move(renaming);
    // The name is the only sign of success. Renaming "A" to "B" and getting "A" back counts as
    // failed, and so does any returned name that differs from the one asked for.
    if (renamed.name == name) {
        call(ui.successToast, QStringLiteral("Edit Success"));
        co_return renamed;
    }
    call(ui.errorToast, QStringLiteral("Edit Failed"));
    co_return std::nullopt;
}

QCoro::Task<bool> PatternManager::deleteShowToast(core::PatternData record, PatternDataType type,
                                                  const LibraryServices& s, const LibraryUi& ui) {
    call(ui.showLoading);
    bool deleted = false;
    // An exception leaves deleted false, so it ends in the failure toast and the overlay is still
    // dismissed below.
    try {
        auto deleting = deletePatternDataModels({record}, type, s);
        deleted = co_await std::move(deleting);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template delete failed: %1").arg(e.what()));
    }
    call(deleted ? ui.successToast : ui.errorToast,
         deleted ? QStringLiteral("Delete Success") : QStringLiteral("Delete Failed"));
    call(ui.dismissLoading);
    co_return deleted;
}

QCoro::Task<bool> PatternManager::copyShowToast(core::PatternData record, const LibraryServices& s,
                                                const LibraryUi& ui) {
    call(ui.showLoading);
    // The files are read through the sanitized record and the copy is built from it; only the new
    // name is taken from the record as passed.
    const core::PatternData safe = LibraryRecords::sanitized(record);
    std::optional<model::PatternModel> doc;
    std::optional<QByteArray> thumb;
    bool tooLarge = false;
    try {
        auto reading = s.files->patternModelToData(safe);
        doc = co_await std::move(reading);
    } catch (const editor::TemplateTooLargeError& e) {
        AppLogger::warning(QStringLiteral("template to copy refused: %1").arg(e.what()));
        // Kept apart from other read errors because it has its own message, and it ends the copy
        // before the thumbnail is read.
        tooLarge = true;
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template to copy not read: %1").arg(e.what()));
    }
    if (tooLarge) {
        call(ui.dismissLoading);
        call(ui.errorToast, QString::fromLatin1(kTemplateTooLargeText));
        co_return false;
    }
    try {
        auto thumbReading = s.files->thumbnailUint8list(safe);
        thumb = co_await std::move(thumbReading);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("thumbnail to copy not read: %1").arg(e.what()));
    }
    // A copy needs both parts. A read that threw or returned nothing leaves its optional empty, so
    // either case stops here before anything is saved.
    if (!doc || !thumb) {
        call(ui.dismissLoading);
        call(ui.errorToast, QStringLiteral("Data Error"));
        co_return false;
    }
    core::PatternData source = safe;
    // "Label" becomes "Label-Copy" where the catalogue gives "Copy" for that key. Copying the copy
    // appends the word again, since no existing suffix is looked for.
    source.name = record.name + QLatin1Char('-') + l10n::translate(QStringLiteral("Copy"));
    std::optional<core::PatternData> saved;
    try {
        auto saving = editor::SavePatternUtils::saveLocalFile(*thumb, *doc, source, s.save(),
                                                              ui.errorToast, ui.dismissLoading);
        saved = co_await std::move(saving);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template copy not saved: %1").arg(e.what()));
    }
    call(saved ? ui.successToast : ui.errorToast,
         saved ? QStringLiteral("Copy Success") : QStringLiteral("Copy Failed"));
    call(ui.dismissLoading);
    co_return saved.has_value();
}

}  // namespace qm::library
