/*
 * Keeps a list of PDF files in memory and copies it to and from the database through a DAO fetched
 * anew for each operation. Ticks are row numbers, so a change that moves rows also renumbers or
 * clears them before changed() tells the views. Adding and renaming save the whole list in a
 * coroutine that nobody awaits, while removing deletes stored rows by path. The list changes
 * without waiting for the database, whose failures are logged and go no further.
 */
#include "pages/image/pdf_history.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <exception>

#include "core/database/database_service.h"
#include "foundation/app_logger.h"

namespace qm::pages {

namespace {

const QString kPdfSuffix = QStringLiteral(".pdf");

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An exception_ptr cannot be read directly, so it is thrown again here and caught by type. A null
// pointer must not be passed.
QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

QString PdfFile::addedAtFormatted() const {
    return addedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString PdfFile::directoryPath() const {
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

std::optional<PdfFile> PdfFile::fromPath(const QString& path) {
    const QFileInfo info(path);
    // A folder named "x.pdf" is refused too, as only a regular file passes.
    if (!info.isFile()) return std::nullopt;
    // The name as the system gives it, so a dropped sheet's name still names its type.
    const QString name = info.fileName();
    if (!name.endsWith(kPdfSuffix, Qt::CaseInsensitive)) return std::nullopt;
    PdfFile f;
    f.id = newId();
    f.name = name;
    f.path = info.absoluteFilePath();
    f.size = info.size();
    // The field holds the time of the last change to the file, not of its creation.
    f.createdAt = info.lastModified();
    f.addedAt = QDateTime::currentDateTime();
    f.displayName = name;
    f.bookmarkData = core::MacosSecurityBookmark::createBookmark(f.path);
    return f;
}

PdfHistory::PdfHistory(QObject* parent)
    : QObject(parent),
      daoSource_([] { return core::DatabaseService::instance().pdfHistoryDao(); }) {}

PdfHistory& PdfHistory::shared() {
    // Made at the first call and never deleted, so no destructor runs during the program's static
    // teardown.
    static PdfHistory* h = new PdfHistory;
    return *h;
}

QList<int> PdfHistory::selectedIndexes() const {
    QList<int> list(selected_.begin(), selected_.end());
    std::sort(list.begin(), list.end());
    return list;
}

bool PdfHistory::isAllSelectedFile() const {
    // Without the first test an empty list would count as fully ticked, since 0 equals 0.
    return !files_.isEmpty() && selected_.size() == files_.size();
}

void PdfHistory::toggleSelect(int i) {
    if (!isValidIndex(i)) return;
    // remove() tells whether the row was ticked, so one lookup serves both directions.
    if (!selected_.remove(i)) selected_.insert(i);
    emit changed();
}

void PdfHistory::selectAll() {
    selected_.clear();
    for (int i = 0; i < files_.size(); ++i) selected_.insert(i);
    emit changed();
}

void PdfHistory::clearSelection() {
    selected_.clear();
    emit changed();
}

QCoro::Task<void> PdfHistory::loadPdfHistory() {
    // The history may be destroyed while the read is awaited; this pointer then turns null, and no
    // member may be touched before it is checked.
    QPointer<PdfHistory> self(this);
    std::vector<core::PdfHistoryData> rows;
    std::exception_ptr failure;
    try {
        // The DAO outlives its call: the call's frame points to it.
        core::PdfHistoryDao dao = daoSource_();
        auto reading = dao.getAllPdfHistory();
        rows = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) AppLogger::debug(QStringLiteral("加载PDF历史记录失败: ") + errorText(failure));
    QList<PdfFile> files;
    for (const auto& r : rows) {
        PdfFile f;
        f.id = newId();
        f.name = r.name;
        f.path = r.path;
        f.size = r.size;
        f.createdAt = r.fileCreatedAt;
        f.addedAt = r.addedAt;
        f.displayName = r.displayName;
        f.bookmarkData = r.bookmarkData;
        f.password = r.password;
        files << f;
    }
    files_ = std::move(files);
    // Ticks are row numbers of the old list and would mark other files in the new one.
    selected_.clear();
    emit changed();
}

QCoro::Task<void> PdfHistory::savePdfHistory() {
    // The rows are taken now, so a later change does not reach this save.
    std::vector<core::PdfHistoryCompanion> rows;
    QSet<QString> seen;
    const QDateTime now = QDateTime::currentDateTime();
    for (const PdfFile& f : std::as_const(files_)) {
        if (seen.contains(f.path)) continue;
        seen.insert(f.path);
        core::PdfHistoryCompanion c;
        c.path = f.path;
        c.name = f.name;
        c.displayName = f.displayName;
        c.size = f.size;
        c.fileCreatedAt = f.createdAt;
        c.addedAt = f.addedAt;
        // Times are stored in seconds: one apart, so the top row reads back first.
        c.lastAccessedAt = now.addSecs(-qint64(rows.size()));
        c.bookmarkData = f.bookmarkData;
        // A remembered password stays where it is; none is ever added here.
        rows.push_back(std::move(c));
    }
    try {
        core::PdfHistoryDao dao = daoSource_();
        auto writing = dao.batchInsertOrUpdatePdfHistory(std::move(rows));
        // Nothing after this wait uses a member, so the save needs no guard against the history
        // being destroyed meanwhile.
        co_await std::move(writing);
    } catch (...) {
        AppLogger::debug(QStringLiteral("保存PDF历史记录失败: ") +
                         errorText(std::current_exception()));
    }
}

void PdfHistory::saveInBackground() {
    // Dropping the task does not stop it: a QCoro coroutine starts at once and runs on to its end.
    // Its database errors are caught inside.
    auto saving = savePdfHistory();
    Q_UNUSED(saving);
}

void PdfHistory::deleteRows(const QString& path) {
    // The lambda captures nothing and takes copies as parameters, which live in the coroutine's
    // frame. Captures would be gone with the temporary lambda at the first suspension.
    auto run = [](DaoSource source, QString path) -> QCoro::Task<void> {
        try {
            core::PdfHistoryDao dao = source();
            auto deleting = dao.deletePdfHistoryByPath(path);
            co_await std::move(deleting);
        } catch (...) {
            AppLogger::debug(QStringLiteral("删除PDF历史记录失败: ") +
                             errorText(std::current_exception()));
        }
    }(daoSource_, path);
    Q_UNUSED(run);
}

QList<int> PdfHistory::addEntries(const QList<PdfFile>& entries) {
    bool added = false;
    for (const PdfFile& e : entries) {
        const bool known = std::any_of(files_.cbegin(), files_.cend(),
                                       [&](const PdfFile& f) { return f.path == e.path; });
        if (known) continue;
        // Entries go in one at a time, so the last one given ends on top: adding A then B gives B,
        // A. A path repeated within the entries is already known the second time.
        files_.prepend(e);
        // Ticks follow their rows down.
        QSet<int> moved;
        for (int i : std::as_const(selected_)) moved.insert(i + 1);
        selected_ = std::move(moved);
        added = true;
    }
    if (added) {
        saveInBackground();
        emit changed();
    }
    // Rows are looked up after all insertions, because each one shifts the earlier ones. For A and
    // B above the answer is 1, 0; a known file gives its present row.
    QList<int> rows;
    for (const PdfFile& e : entries) {
        for (int i = 0; i < files_.size(); ++i) {
            if (files_.at(i).path == e.path) {
                rows << i;
                break;
            }
        }
    }
    return rows;
}

bool PdfHistory::renamePdfFile(int i, const QString& name) {
    if (!isValidIndex(i)) return false;
    files_[i].displayName = name;
    saveInBackground();
    emit changed();
    return true;
}

std::optional<PdfFile> PdfHistory::removePdfFile(int i) {
    if (!isValidIndex(i)) return std::nullopt;
    PdfFile removed = files_.takeAt(i);
    QSet<int> ticks;
    // Ticks below the removed row stay, its own is dropped and later ones move up: removing row 1
    // from ticks 1 and 3 leaves 2.
    for (int t : std::as_const(selected_)) {
        if (t < i) ticks.insert(t);
        if (t > i) ticks.insert(t - 1);
    }
    selected_ = std::move(ticks);
    deleteRows(removed.path);
    emit changed();
    return removed;
}

QList<PdfFile> PdfHistory::removeSelectedFiles() {
    QList<int> rows = selectedIndexes();
    // Highest row first, so that taking one out does not shift the rows still to be taken.
    std::sort(rows.rbegin(), rows.rend());
    QList<PdfFile> removed;
    for (int i : rows)
        if (isValidIndex(i)) removed << files_.takeAt(i);
    selected_.clear();
    for (const PdfFile& f : removed) deleteRows(f.path);
    emit changed();
    return removed;
}

QString PdfHistory::renamePrefill(const QString& displayName) {
    // One suffix is cut at most: "a.pdf.pdf" gives "a.pdf".
    if (displayName.size() >= kPdfSuffix.size() &&
        displayName.endsWith(kPdfSuffix, Qt::CaseInsensitive))
        return displayName.chopped(kPdfSuffix.size());
    return displayName;
}

std::optional<QString> PdfHistory::renamedName(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The case of a typed suffix is kept: "a.PDF" stays as it is, " a " becomes "a.pdf".
    return t.endsWith(kPdfSuffix, Qt::CaseInsensitive) ? t : t + kPdfSuffix;
}

}  // namespace qm::pages

#include "moc_pdf_history.cpp"
