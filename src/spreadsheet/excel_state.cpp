/*
 * Keeps one spreadsheet per tab: the parsed sheets, the selected rows, and the bindings that tie
 * canvas elements to columns. A load runs as a coroutine that parses first and only then replaces
 * the state through setSheets, so cloud identity, selection and bindings must be set after it. Row
 * changes pass through writeSelection and binding changes mostly through setBindings, which emit
 * the signals; applyRowToCanvas pushes a row's values into the tab's canvas. Edits by the user end
 * in persist, which writes the tab's snapshot, and restore rebuilds the state from a template or
 * from that snapshot.
 */
#include "spreadsheet/excel_state.h"

#include <QHash>

#include "core/http/http_transport.h"
#include "element_model/canvas/canvas_state.h"
#include "foundation/app_logger.h"
#include "services/content_services.h"
#include "spreadsheet/excel_binding_storage.h"
#include "spreadsheet/excel_content_resolver.h"
#include "spreadsheet/excel_file_cache.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parser.h"
#include "spreadsheet/readers/excel_source.h"

namespace qm::spreadsheet {

namespace {

// Holds shared pointers because a running load keeps its own reference: a state taken out of the
// map lives on until that coroutine ends. A rehash moves only the pointers, so references handed
// out by state() stay valid while the entry exists.
QHash<QString, std::shared_ptr<ExcelState>>& registry() {
    static QHash<QString, std::shared_ptr<ExcelState>> states;
    return states;
}

// Accepts both separators whatever the platform: "C:\data\list.xlsx" is cut at index 7 and gives
// "list.xlsx". Without a separator cut is -1, so mid(0) returns the whole text; a trailing
// separator gives an empty one.
QString lastSegment(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// Asks hasState before state, so a tab without a canvas gives null and the callers return early.
model::CanvasState* canvasOf(const QString& tabId) {
    return model::CanvasState::hasState(tabId) ? &model::CanvasState::state(tabId) : nullptr;
}

}  // namespace

// ---- registry

ExcelState& ExcelState::state(const QString& tabId) {
    // Creates the state on first use; find and hasState only look, so use those where a lookup
    // must not leave a new entry behind.
    auto& states = registry();
    auto it = states.find(tabId);
    if (it == states.end())
        it = states.insert(tabId, std::shared_ptr<ExcelState>(new ExcelState(tabId)));
    return **it;
}

ExcelState* ExcelState::find(const QString& tabId) {
    const auto it = registry().constFind(tabId);
    return it == registry().constEnd() ? nullptr : it->get();
}

bool ExcelState::hasState(const QString& tabId) {
    return registry().contains(tabId);
}

void ExcelState::deleteState(const QString& tabId) {
    // Taken out of the map before releaseTab, so a slot that runs on its signals no longer finds
    // this state by tab id. The local pointer keeps the object alive until the release is done.
    const std::shared_ptr<ExcelState> s = registry().take(tabId);
    if (s) s->releaseTab();
    // Snapshots belong to the tab, also one written while the state was elsewhere.
    ExcelBindingStorage::clear(tabId);
}

QStringList ExcelState::tabIds() {
    return registry().keys();
}

ExcelState::ExcelState(QString tabId) : tabId_(std::move(tabId)) {
    // A list refresh counts as this tab's loading too.
    connect(&ExcelRemoteFiles::instance(), &ExcelRemoteFiles::loadingChanged, this, [this] {
        emit loadingChanged(loading());
        emit changed();
    });
}

ExcelState::~ExcelState() = default;

// ---- values

QString ExcelState::shownFileName() const {
    return lastSegment(filePath_);
}

void ExcelState::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    emit searchTextChanged();
    emit changed();
}

bool ExcelState::loading() const {
    return loading_ > 0 || ExcelRemoteFiles::instance().loading();
}

// A counter rather than a flag, because loads nest: a template restore that has to download goes
// 0, 1, 2, 1, 0 and signals only at the first and last step. An extra call with false stops at 0.
void ExcelState::setLoading(bool on) {
    const bool before = loading_ > 0;
    loading_ = on ? loading_ + 1 : std::max(0, loading_ - 1);
    if (before != (loading_ > 0)) {
        emit loadingChanged(loading_ > 0);
        emit changed();
    }
}

// ---- ownership

int ExcelState::beginRestore() {
    // Each restore takes a new number and is stale once the counter has moved on: if one holds 4
    // and a second starts with 5, the first sees 5 != 4 after its next await and stops.
    return ++generation_;
}

void ExcelState::releaseTab() {
    if (released_) return;
    // The counter moves first so that a restore still waiting sees itself overtaken. clear() has
    // to run before released_ is set, because persist() does nothing on a released state and the
    // stored snapshot would remain.
    ++generation_;
    clear();
    released_ = true;
    emit ownerChanged();
    emit changed();
}

// Drops the file and its snapshot but leaves released_ unset, so the tab can load another file
// afterwards.
void ExcelState::detachAll() {
    if (released_) return;
    clear();
}

// With filePath_ emptied by resetMemory, persist() deletes the snapshot instead of writing one.
void ExcelState::clear() {
    resetMemory();
    persist();
}

// Empties the members without touching the stored snapshot, which is what sets it apart from
// clear().
void ExcelState::resetMemory() {
    filePath_.clear();
    fileId_.clear();
    fileName_.clear();
    fileUrl_.clear();
    sheetName_.clear();
    sheetDisplayName_.clear();
    sheets_.clear();
    sheet_ = {};
    columns_.clear();
    selection_ = {};
    bindings_.clear();
    hidden_.clear();
    emit fileChanged();
    emit sheetChanged();
    emit selectionChanged();
    emit bindingsChanged();
    emit changed();
}

// ---- loading

std::int64_t ExcelState::cellsLeftOut() const {
    // Sums over every sheet of the file, not just the one shown.
    std::int64_t n = 0;
    for (const sheets::ExcelSheetInfo& s : sheets_) n += s.cellsLeftOut;
    return n;
}

// Replaces the whole file in memory and saves nothing; the snapshot changes only at a later
// persist(). Because identity and bindings are emptied here, callers set theirs after the load,
// never before.
void ExcelState::setSheets(QList<sheets::ExcelSheetInfo> sheets, const QString& path) {
    sheets_ = std::move(sheets);
    filePath_ = path;
    // A new file has no cloud identity until its caller gives it the one that came with it.
    fileId_.clear();
    fileUrl_.clear();
    fileName_.clear();
    applySheet(ExcelSemantics::firstDataSheet(sheets_));
    bindings_.clear();
    emit fileChanged();
    emit bindingsChanged();
    emit changed();
}

// An index outside the list empties the sheet, columns and selection, which is how a file without
// sheets (index -1) is handled. The display name is always cleared, so a caller that has one must
// set it afterwards.
void ExcelState::applySheet(int index, std::optional<int> selectedRow,
                            const QList<int>& selectedRows) {
    if (index < 0 || index >= sheets_.size()) {
        sheet_ = {};
        sheetName_.clear();
        columns_.clear();
        sheetDisplayName_.clear();
        writeSelection({});
        emit sheetChanged();
        return;
    }
    sheet_ = sheets_[index];
    sheetName_ = sheet_.name;
    sheetDisplayName_.clear();
    columns_ = sheet_.columnNames();
    writeSelection(ExcelSemantics::applySheet(rowCount(), selectedRow, selectedRows));
    emit sheetChanged();
}

// Leaves early on an equal selection, so setting the same rows again emits nothing and slots that
// write the selection back do not loop.
void ExcelState::writeSelection(const ExcelSelection& s) {
    if (s == selection_) return;
    selection_ = s;
    emit selectionChanged();
    emit changed();
}

// The path is taken by value and keep holds the state, since both are needed after the await, when
// the caller may be gone. If parsing throws, setSheets is not reached and the previous file stays
// in place.
QCoro::Task<void> ExcelState::loadFile(QString path) {
    const auto keep = shared_from_this();
    auto parsing = sheets::ExcelParser::instance().parseAllSheets(path, newImport());
    QList<sheets::ExcelSheetInfo> parsed = co_await std::move(parsing);
    setSheets(std::move(parsed), path);
}

// The name takes the place of a path and becomes filePath_, so it also ends up in the snapshot and
// is what restoreFromStorage later tries to open.
QCoro::Task<void> ExcelState::loadBytes(QByteArray bytes, QString name) {
    const auto keep = shared_from_this();
    auto parsing =
        sheets::ExcelParser::instance().parseAllSheetsFromBytes(bytes, name, newImport());
    QList<sheets::ExcelSheetInfo> parsed = co_await std::move(parsing);
    setSheets(std::move(parsed), name);
}

void ExcelState::clearBindings() {
    if (bindings_.isEmpty()) return;
    bindings_.clear();
    emit bindingsChanged();
    emit changed();
}

// The first sheet with that name wins; an unknown name changes nothing. Bindings are kept, and
// boundColumns lists only those whose column the new sheet has.
void ExcelState::selectSheet(const QString& name) {
    for (qsizetype i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].name == name) {
            applySheet(int(i));
            emit changed();
            return;
        }
    }
}

// ---- cloud files

void ExcelState::setIdentity(const QString& id, const QString& url, const QString& name) {
    fileId_ = id;
    fileUrl_ = url;
    fileName_ = name;
    emit fileChanged();
    emit changed();
}

void ExcelState::applyFileModel(const ExcelFileModel& f) {
    // A record without a path gives an empty URL, which fillFileUrlFromRemoteList can fill in
    // later from the cloud list.
    setIdentity(ExcelFileModelExt::idText(f), f.filePath.value_or(QString()),
                ExcelFileModelExt::displayName(f));
}

void ExcelState::cancelLoading() {
    // Set before anything is cancelled, so that the error an aborted transfer throws is already
    // recognised as the user's cancel in the catch blocks below.
    cancelled_ = true;
    if (transferCancel_) transferCancel_->cancel();
    // The list is moved out first, so the loop walks its own copy even if a cancel leads to a new
    // import being registered.
    const auto reads = std::exchange(imports_, {});
    for (const auto& weak : reads)
        if (const auto control = weak.lock()) control->cancel();
}

// Registers a control for one read so that cancelLoading can reach it. Only weak pointers are
// kept: the read owns its control, and entries of finished reads are dropped at the next call.
std::shared_ptr<sheets::ImportControl> ExcelState::newImport() {
    auto control = std::make_shared<sheets::ImportControl>();
    std::erase_if(imports_, [](const auto& weak) { return weak.expired(); });
    imports_.push_back(control);
    // The state outlives its reads (each keeps it), so `this` is safe while one runs.
    control->onWaiting = [this](bool on) {
        // Several reads can wait at once, so waits are counted and the signal goes out only when
        // the overall answer flips: two waiting reads give one "on", and "off" follows when the
        // second stops waiting.
        const bool before = readerWaiting();
        readerWaiting_ = std::max(0, readerWaiting_ + (on ? 1 : -1));
        if (before != readerWaiting()) emit readerWaitingChanged(readerWaiting());
    };
    return control;
}

// Clears the cancel left by an earlier transfer; without that, throwIfCancelled would stop the new
// one at its first check.
std::shared_ptr<core::CancelToken> ExcelState::beginTransfer() {
    cancelled_ = false;
    transferCancel_ = std::make_shared<core::CancelToken>();
    return transferCancel_;
}

void ExcelState::throwIfCancelled() const {
    if (cancelled_) throw sheets::ExcelImportCancelled();
}

// Uses the cached copy when its size is plausible, otherwise downloads and caches the file, then
// loads it from memory. Each throwIfCancelled stands after an await, because a cancel can only
// arrive while the coroutine is suspended.
QCoro::Task<void> ExcelState::downloadAndLoad(ExcelFileModel file) {
    const auto keep = shared_from_this();
    setLoading(true);
    // The local shared pointer keeps the token alive for the raw pointer passed to the download,
    // even if a later beginTransfer replaces the member.
    const auto cancel = beginTransfer();
    try {
        auto reading = ExcelFileCache::instance().read(file);
        std::optional<QByteArray> bytes = co_await std::move(reading);
        // With a missing or zero size there is nothing to compare and the cached copy is used as
        // it is. For a reported 20, a copy of 20000 bytes is kept, since 20 * 1024 = 20480 is only
        // 480 away; one of 50000 bytes is off by 49980 and 29520, so it is dropped and downloaded
        // again.
        if (bytes && file.fileSize && *file.fileSize > 0) {
            const double n = double(bytes->size());
            const double s = *file.fileSize;
            // The cloud reports bytes or kilobytes: either within 1024 bytes is the same file.
            if (std::abs(n - s) > 1024 && std::abs(n - s * 1024) > 1024) bytes.reset();
        }
        if (!bytes) {
            auto downloading = ExcelRemoteFiles::service().download(file, cancel.get());
            bytes = co_await std::move(downloading);
            // Checked before the cache write, so a download the user cancelled is not stored.
            throwIfCancelled();
            auto caching = ExcelFileCache::instance().write(file, *bytes);
            co_await std::move(caching);
        }
        const QString name = ExcelFileModelExt::displayName(file);
        throwIfCancelled();
        auto loading = loadBytes(*bytes, name);
        co_await std::move(loading);
        // Must follow loadBytes, whose setSheets empties the id, URL and name.
        applyFileModel(file);
        fillFileUrlFromRemoteList();
    } catch (...) {
        setLoading(false);
        // What failed once the user had cancelled (the aborted download) is the cancel.
        if (cancelled_) throw sheets::ExcelImportCancelled();
        throw;
    }
    setLoading(false);
}

// Works on the local parsed and record until every step that can be cancelled is over, so a failed
// or cancelled upload leaves the tab's previous file untouched.
QCoro::Task<void> ExcelState::uploadAndLoad(QString path, QString name) {
    const auto keep = shared_from_this();
    setLoading(true);
    QList<sheets::ExcelSheetInfo> parsed;
    std::optional<ExcelFileModel> record;
    const auto cancel = beginTransfer();
    try {
        // A path that names no file says what it names instead.
        sheets::checkSource(sheets::ExcelPathSource{path});
        // Only a file that opens goes to the cloud.
        auto parsing = sheets::ExcelParser::instance().parseAllSheets(path, newImport());
        parsed = co_await std::move(parsing);
        throwIfCancelled();
        auto uploading = ExcelRemoteFiles::service().upload(name, path, cancel.get());
        record = co_await std::move(uploading);
        throwIfCancelled();
        // The upload may return no record; the file is then loaded as a local one, without a cloud
        // identity.
        if (record) {
            auto caching = ExcelFileCache::instance().writeFromPath(*record, path);
            co_await std::move(caching);
        }
        throwIfCancelled();
    } catch (...) {
        setLoading(false);
        // What failed once the user had cancelled (the aborted upload) is the cancel.
        if (cancelled_) throw sheets::ExcelImportCancelled();
        throw;
    }
    setLoading(false);
    setSheets(std::move(parsed), path);
    if (record) applyFileModel(*record);
    // Runs after the file is in place: if the upload record came without a usable path, the fresh
    // list can supply it.
    auto refreshing = refreshRemoteFiles();
    co_await std::move(refreshing);
    fillFileUrlFromRemoteList();
}

QCoro::Task<void> ExcelState::refreshRemoteFiles() {
    auto refreshing = ExcelRemoteFiles::instance().refresh();
    co_await std::move(refreshing);
}

QCoro::Task<void> ExcelState::deleteRemoteFiles(QList<std::int64_t> ids) {
    auto deleting = ExcelRemoteFiles::instance().deleteFiles(ids);
    co_await std::move(deleting);
}

bool ExcelState::fillFileUrlFromRemoteList() {
    // Needs an id to look up and never replaces a URL that is already usable. Returns true only
    // when a URL was filled in.
    if (fileId_.isEmpty() || ExcelSemantics::isUsableUrl(fileUrl_)) return false;
    const auto f = ExcelRemoteFiles::instance().findUsableById(fileId_);
    if (!f) return false;
    fileUrl_ = *f->filePath;
    emit fileChanged();
    emit changed();
    return true;
}

// ---- rows

bool ExcelState::setCurrentRow(int row) {
    // Only a selected row can become current. Neither the snapshot nor the canvas is updated here,
    // unlike the row toggles below, which do save.
    if (!selection_.selectedRows.contains(row)) return false;
    ExcelSelection s = selection_;
    s.currentRow = row;
    writeSelection(s);
    return true;
}

void ExcelState::toggleRowSelection(int row) {
    writeSelection(ExcelSemantics::toggleRowSelection(row, rowCount(), selection_));
    persist();
}

void ExcelState::selectAllRows() {
    writeSelection(ExcelSemantics::selectAllRows(selection_.currentRow, rowCount()));
    persist();
}

void ExcelState::clearRowSelection() {
    writeSelection({});
    persist();
}

bool ExcelState::isRowSelected(int row) const {
    return selection_.selectedRows.contains(row);
}

bool ExcelState::hasCurrentRow() const {
    // False for -1 and for a row beyond the sheet, so applyCurrentRow can rely on it before
    // writing values.
    return selection_.currentRow >= 0 && selection_.currentRow < rowCount();
}

int ExcelState::selectedRowInFiltered() const {
    return ExcelSemantics::selectedRowInFiltered(selection_, rowCount());
}

QList<double> ExcelState::columnWidths(std::optional<double> availableWidth) const {
    return ExcelSemantics::columnWidths(availableWidth, columns_, sheet_);
}

bool ExcelState::isCellMatched(int row, const QString& column) const {
    return ExcelSemantics::isCellMatched(column, searchText_, row, sheet_);
}

// ---- bindings

void ExcelState::setBindings(QList<ExcelBinding> b) {
    bindings_ = std::move(b);
    emit bindingsChanged();
    emit changed();
}

std::optional<ExcelBinding> ExcelState::bindingOf(const QString& elementId) const {
    for (const ExcelBinding& b : bindings_) {
        if (b.drawItemId == elementId) return b;
    }
    return std::nullopt;
}

// Returns copies, so a caller can change bindings_ while it walks the result, as hideColumn does.
QList<ExcelBinding> ExcelState::bindingsOfColumn(const QString& column) const {
    QList<ExcelBinding> out;
    for (const ExcelBinding& b : bindings_) {
        if (b.columnName == column) out.append(b);
    }
    return out;
}

bool ExcelState::isColumnBound(const QString& column) const {
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [&](const ExcelBinding& b) { return b.columnName == column; });
}

// Follows the sheet's column order, not the order of binding, and leaves out bindings to columns
// this sheet does not have.
QStringList ExcelState::boundColumns() const {
    QStringList out;
    for (const QString& c : columns_) {
        if (isColumnBound(c)) out.append(c);
    }
    return out;
}

// An element has at most one binding: an existing one is replaced at its position, a new one goes
// to the end. The canvas text is not refreshed here.
void ExcelState::bind(const QString& elementId, const QString& column, const QString& originColumn,
                      bool showColumnName) {
    const ExcelBinding made{elementId, column, originColumn, showColumnName};
    QList<ExcelBinding> next = bindings_;
    auto it = std::find_if(next.begin(), next.end(),
                           [&](const ExcelBinding& b) { return b.drawItemId == elementId; });
    if (it != next.end()) {
        *it = made;
    } else {
        next.append(made);
    }
    setBindings(std::move(next));
    persist();
}

void ExcelState::unbind(const QString& elementId) {
    QList<ExcelBinding> next = bindings_;
    next.removeIf([&](const ExcelBinding& b) { return b.drawItemId == elementId; });
    setBindings(std::move(next));
    persist();
}

void ExcelState::setShowColumnName(const QString& elementId, bool show) {
    QList<ExcelBinding> next = bindings_;
    auto it = std::find_if(next.begin(), next.end(),
                           [&](const ExcelBinding& b) { return b.drawItemId == elementId; });
    if (it == next.end()) return;
    it->showColumnName = show;
    setBindings(std::move(next));
    // The prefix is part of the element's text, so the row is written again, for example to turn
    // "Alice" into "Name: Alice".
    applyCurrentRow();
    persist();
}

std::optional<QString> ExcelState::cellValue(int row, const QString& column,
                                             const QString& originColumn) const {
    return ExcelSemantics::cellValue(sheet_, row, column, originColumn);
}

// Does nothing without rows, bindings or a canvas, or for a row outside the sheet, so callers need
// no checks of their own.
void ExcelState::applyRowToCanvas(int row) {
    if (released_ || rowCount() == 0 || bindings_.isEmpty() || row < 0 || row >= rowCount()) return;
    model::CanvasState* canvas = canvasOf(tabId_);
    if (!canvas) return;
    QStringList cut;
    canvas->resetList(
        ExcelBindingContent::applyRow(canvas->drawList(), sheet_, row, bindings_, &cut));
    if (cut.isEmpty()) return;
    // Only the last report is remembered, so writing the same row again stays quiet. If row 3
    // cuts, row 4 cuts and row 3 comes back, it is told again; if row 4 cuts nothing, toldCut_
    // still holds row 3 and the return is silent.
    const std::pair<int, QStringList> told{row, cut};
    if (toldCut_ == told) return;
    toldCut_ = told;
    emit cellsCut(row, cut);
}

void ExcelState::applyCurrentRow() {
    if (hasCurrentRow()) applyRowToCanvas(selection_.currentRow);
}

// Brings the bindings in line with element visibility: a visible element keeps its binding, a
// hidden one has it parked in hidden_, and a missing one loses it. With A and B bound and C
// parked, hiding A and showing C ends with B and C bound and A parked.
void ExcelState::syncHiddenBindings() {
    if (released_ || (bindings_.isEmpty() && hidden_.isEmpty())) return;
    model::CanvasState* canvas = canvasOf(tabId_);
    if (!canvas) return;
    QHash<QString, bool> shown;  // element id -> visible
    for (const auto& e : canvas->drawList()) shown.insert(e.id, e.isShow);
    bool changedAny = false;
    QList<ExcelBinding> kept;
    QList<ExcelBinding> hidden = hidden_;
    // Replaces a parked entry for the same element, so hidden_ holds the latest binding and no
    // duplicate.
    auto putHidden = [&](const ExcelBinding& b) {
        for (auto& h : hidden) {
            if (h.drawItemId == b.drawItemId) {
                h = b;
                return;
            }
        }
        hidden.append(b);
    };
    for (const ExcelBinding& b : bindings_) {
        const auto it = shown.constFind(b.drawItemId);
        if (it == shown.constEnd()) {
            changedAny = true;
        } else if (*it) {
            kept.append(b);
        } else {
            putHidden(b);
            changedAny = true;
        }
    }
    QList<ExcelBinding> restored;
    // The loop walks a copy because it removes from hidden as it goes.
    const QList<ExcelBinding> entries = hidden;
    for (const ExcelBinding& h : entries) {
        const auto it = shown.constFind(h.drawItemId);
        if (it != shown.constEnd() && !*it) continue;
        hidden.removeIf([&](const ExcelBinding& x) { return x.drawItemId == h.drawItemId; });
        changedAny = true;
        if (it == shown.constEnd()) continue;
        // An element that was bound anew while its old binding was parked keeps the new one; the
        // parked one is just dropped.
        const bool served = std::any_of(kept.begin(), kept.end(), [&](const ExcelBinding& k) {
            return k.drawItemId == h.drawItemId;
        });
        if (!served) restored.append(h);
    }
    // Nothing moved, so no signals and no save; this makes the call cheap after any canvas change.
    if (!changedAny) return;
    hidden_ = hidden;
    setBindings(kept + restored);
    persist();
    // Parked bindings are skipped when a row is applied, so an element shown again may still carry
    // the text of an earlier row.
    if (!restored.isEmpty()) applyCurrentRow();
}

// Brings back one element per call: the first parked binding of the column whose element still
// exists and is still hidden. Returns false when there is none.
bool ExcelState::restoreHiddenColumn(const QString& column) {
    if (released_ || hidden_.isEmpty()) return false;
    model::CanvasState* canvas = canvasOf(tabId_);
    if (!canvas) return false;
    for (const ExcelBinding& h : hidden_) {
        if (h.columnName != column) continue;
        const auto& list = canvas->drawList();
        const auto el = std::find_if(list.begin(), list.end(),
                                     [&](const auto& e) { return e.id == h.drawItemId; });
        if (el == list.end() || el->isShow) continue;
        // Copied because removeIf below invalidates h. The loop must also end here, since hidden_
        // has changed under it.
        const ExcelBinding set = h;
        model::DrawAttributeItem::Changes c;
        c.isShow = true;
        canvas->upDateDrawItem(false, *el, c);
        hidden_.removeIf([&](const ExcelBinding& x) { return x.drawItemId == set.drawItemId; });
        bind(set.drawItemId, column, set.originColumnName, set.showColumnName);
        canvas->addRecordList();
        return true;
    }
    return false;
}

// Looks only at whether the element exists: unlike syncHiddenBindings, it keeps the binding of an
// element that is merely hidden.
void ExcelState::pruneMissingBindings() {
    if (bindings_.isEmpty()) return;
    model::CanvasState* canvas = canvasOf(tabId_);
    if (!canvas) return;
    QSet<QString> ids;
    for (const auto& e : canvas->drawList()) ids.insert(e.id);
    QList<ExcelBinding> kept;
    for (const ExcelBinding& b : bindings_) {
        if (ids.contains(b.drawItemId)) kept.append(b);
    }
    if (kept.size() == bindings_.size()) return;
    hidden_.removeIf([&](const ExcelBinding& h) { return !ids.contains(h.drawItemId); });
    setBindings(std::move(kept));
    persist();
}

void ExcelState::hideColumn(const QString& column) {
    if (released_) return;
    model::CanvasState* canvas = canvasOf(tabId_);
    if (!canvas) return;
    bool hid = false;
    for (const ExcelBinding& b : bindingsOfColumn(column)) {
        // Fetched again for each binding, because the update at the end of the previous turn may
        // have changed the list.
        const auto& list = canvas->drawList();
        const auto el = std::find_if(list.begin(), list.end(),
                                     [&](const auto& e) { return e.id == b.drawItemId; });
        if (el == list.end() || !el->isShow) continue;
        model::DrawAttributeItem::Changes c;
        c.isShow = false;
        canvas->upDateDrawItem(false, *el, c);
        hid = true;
    }
    // One record for the whole column, however many elements were hidden. The sync afterwards
    // moves their bindings to hidden_, from where restoreHiddenColumn can take them.
    if (hid) canvas->addRecordList();
    syncHiddenBindings();
}

// ---- persistence

std::optional<ExcelTemplateInfo> ExcelState::excelTemplateInfo() const {
    ExcelSemantics::TemplateSource s;
    s.fileId = fileId_;
    s.fileUrl = fileUrl_;
    s.fileName = fileName_;
    s.filePath = filePath_;
    s.sheetName = sheetName_;
    s.sheetDisplayName = sheetDisplayName_;
    s.rowCount = rowCount();
    s.selection = selection_;
    s.boundColumns = boundColumns();
    return ExcelSemantics::buildTemplateInfo(s);
}

Json ExcelState::excelBindingsJson() const {
    return ExcelSemantics::buildBindingsJson(bindings_, fileId_, fileUrl_, rowCount(), sheetName_);
}

std::optional<ExcelState::TemplateRecord> ExcelState::templateRecordForSave() {
    if (released_) return std::nullopt;
    // Writes the current row first, so the canvas that gets saved shows the row the record names.
    // The call can therefore change the canvas although it reads like a getter.
    applyCurrentRow();
    const auto info = excelTemplateInfo();
    if (!info) return std::nullopt;
    return TemplateRecord{info->toProJson(), excelBindingsJson()};
}

// Saves the whole snapshot each time, or removes it when no file is loaded. Parked bindings in
// hidden_ are not part of it.
void ExcelState::persist() {
    if (released_) return;
    if (filePath_.isEmpty()) {
        ExcelBindingStorage::clear(tabId_);
        return;
    }
    ExcelBindingSnapshot s;
    s.filePath = filePath_;
    s.sheetName = sheetName_;
    s.selectedRows = selection_.selectedRows;
    // A position among the selected rows, not a sheet row: with rows 2, 5 and 7 selected and 5
    // current, 1 is stored. On restore it therefore goes through resolveTemplateRow before it
    // reaches applySheet.
    s.selectedRow = selectedRowInFiltered();
    s.selectedColumns = boundColumns();
    s.fileId = fileId_;
    s.fileUrl = fileUrl_;
    s.fileName = fileName_;
    s.bindings = bindings_;
    ExcelBindingStorage::save(tabId_, s);
}

// ---- restore

QCoro::Task<bool> ExcelState::loadFromTemplate(ExcelTemplateInfo info, IsStale isStale) {
    // Looks for the file in the cache by id, then in the cloud list by id and last by name.
    // Staleness is checked after the awaits, so an overtaken restore does not go on to apply its
    // selection. The result is false when the sheet has no rows.
    const auto keep = shared_from_this();
    if (!info.isNotEmpty()) co_return false;
    setLoading(true);
    // A restore that was overtaken leaves the flag to the operation that overtook it.
    auto finish = [&](bool result) {
        if (!isStale()) setLoading(false);
        return result;
    };
    try {
        auto reading = ExcelFileCache::instance().readByFileId(info.fileId);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        if (isStale()) co_return finish(false);
        if (bytes) {
            auto loading = loadBytes(
                *bytes, info.fileName.isEmpty() ? QStringLiteral("Excel") : info.fileName);
            co_await std::move(loading);
            // Set after loadBytes, which cleared it, and taken from the template, as cached bytes
            // carry no identity.
            setIdentity(info.fileId, info.filePath, info.fileName);
            if (!ExcelSemantics::isUsableUrl(fileUrl_)) {
                try {
                    auto refreshing = refreshRemoteFiles();
                    co_await std::move(refreshing);
                } catch (...) {
                    // The URL stays as recorded.
                }
                if (isStale()) co_return finish(false);
                fillFileUrlFromRemoteList();
            }
        } else {
            std::optional<ExcelFileModel> file;
            auto& remote = ExcelRemoteFiles::instance();
            if (!info.fileId.isEmpty()) {
                bool listed = true;
                try {
                    auto refreshing = refreshRemoteFiles();
                    co_await std::move(refreshing);
                } catch (...) {
                    listed = false;
                }
                // Without a fresh list the id cannot be looked up, so this gives up and restore()
                // turns to the stored snapshot.
                if (!listed || isStale()) co_return finish(false);
                file = remote.findById(info.fileId);
            }
            // The fallback takes the first listed file with the recorded name. With an empty id no
            // refresh has run, so it searches the list as it already stands.
            if (!file && !info.fileName.isEmpty()) {
                for (const ExcelFileModel& f : remote.files()) {
                    if (ExcelFileModelExt::displayName(f) == info.fileName) {
                        file = f;
                        break;
                    }
                }
            }
            if (!file) co_return finish(false);
            auto downloading = downloadAndLoad(*file);
            co_await std::move(downloading);
            if (isStale()) co_return finish(false);
        }
        // Comes after the load because setSheets has just selected the first data sheet with its
        // default rows.
        applyTemplateSelection(info);
    } catch (...) {
        finish(false);
        throw;
    }
    co_return finish(rowCount() > 0);
}

// True only if bindings came back: a file that loads without any counts as not restored, and
// restore() then empties the memory.
QCoro::Task<bool> ExcelState::restoreFromStorage() {
    const auto keep = shared_from_this();
    if (released_) co_return false;
    const auto snapshot = ExcelBindingStorage::load(tabId_);
    if (!snapshot || snapshot->filePath.isEmpty()) co_return false;
    // The failure is carried out in a flag because co_await is not allowed inside a catch block,
    // and the fallback has to wait.
    bool loaded = true;
    try {
        auto loading = loadFile(snapshot->filePath);
        co_await std::move(loading);
    } catch (...) {
        loaded = false;
    }
    if (!loaded) {
        auto byName = loadRemoteByName(snapshot->filePath);
        if (!co_await std::move(byName)) co_return false;
    }
    // Prefers what the load itself found. A file opened from disk has no identity at this point
    // and gets the stored one; one downloaded by loadRemoteByName keeps the id and URL from its
    // cloud record.
    setIdentity(fileId_.isEmpty() ? snapshot->fileId : fileId_,
                fileUrl_.isEmpty() ? snapshot->fileUrl : fileUrl_,
                fileName_.isEmpty() ? snapshot->fileName : fileName_);
    fillFileUrlFromRemoteList();
    ExcelTemplateInfo ref;
    ref.sheetName = snapshot->sheetName;
    ref.sheetDisplayName = snapshot->sheetDisplayName;
    ref.selectedRow = snapshot->selectedRow;
    for (int r : snapshot->selectedRows) ref.selectedRows.append(r);
    applyTemplateSelection(ref);
    if (!snapshot->bindings.isEmpty()) setBindings(snapshot->bindings);
    co_return !bindings_.isEmpty();
}

// Tries the cache by file name, then the cloud list. Cached bytes that fail to load are not final,
// the list is still asked; errors on the way become false instead of reaching the caller.
QCoro::Task<bool> ExcelState::loadRemoteByName(QString path) {
    const auto keep = shared_from_this();
    if (path.isEmpty()) co_return false;
    const QString name = lastSegment(path);
    auto reading = ExcelFileCache::instance().readByFileName(name);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (bytes) {
        bool ok = true;
        try {
            // Passes the full path rather than the bare name, so filePath_ stays as the snapshot
            // had it.
            auto loading = loadBytes(*bytes, path);
            co_await std::move(loading);
        } catch (...) {
            ok = false;
        }
        if (ok) co_return true;
    }
    try {
        auto refreshing = refreshRemoteFiles();
        co_await std::move(refreshing);
    } catch (...) {
        co_return false;
    }
    const auto file = ExcelRemoteFiles::instance().findByName(path);
    if (!file) co_return false;
    try {
        auto downloading = downloadAndLoad(*file);
        co_await std::move(downloading);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

void ExcelState::applyTemplateSelection(const ExcelTemplateInfo& info) {
    if (sheets_.isEmpty()) return;
    int index = -1;
    for (qsizetype i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].name == info.sheetName) {
            index = int(i);
            break;
        }
    }
    // The recorded sheet may have been renamed or removed. As the list is not empty here, the
    // fallback yields a valid index.
    if (index < 0) index = ExcelSemantics::firstDataSheet(sheets_);
    const int n = int(sheets_[index].rows.size());
    const int row = ExcelSemantics::resolveTemplateRow(info, n);
    QList<int> stored;
    for (std::int64_t r : info.selectedRows) {
        // Drops rows the file no longer has: on a sheet of 10 rows, 2, 5 and 12 become 2 and 5.
        // Checking the 64-bit value first also keeps the cast to int from wrapping.
        if (r >= 0 && r < n) stored.append(int(r));
    }
    applySheet(index, row, stored);
    // applySheet has just cleared the display name, so it is set now and sheetChanged goes out a
    // second time.
    sheetDisplayName_ = info.sheetDisplayName;
    emit sheetChanged();
    emit changed();
}

// Rebuilds bindings from the text on the canvas: with a column "Name", a text element reading
// "Name: Alice" is bound to it. Existing bindings are passed along so that elements already bound
// are left alone.
void ExcelState::recoverBindingsFromContent(const model::DrawList& elements) {
    if (rowCount() == 0 || columns_.isEmpty()) return;
    QList<ExcelBindableContent> contents;
    for (const auto& e : elements) {
        const bool bindable = e.editType == model::EditType::text ||
                              e.editType == model::EditType::oneCode ||
                              e.editType == model::EditType::twoCode;
        contents.append({e.id, bindable, e.textItem ? e.textItem->content : QString()});
    }
    const QList<ExcelBinding> made =
        ExcelSemantics::bindingsFromContents(contents, columns_, bindings_);
    if (made.isEmpty()) return;
    setBindings(bindings_ + made);
    persist();
}

QCoro::Task<void> ExcelState::restore(std::optional<ExcelTemplateInfo> info,
                                      QList<ExcelBinding> templateBindings,
                                      model::DrawList elements, IsStale viewGone) {
    const auto keep = shared_from_this();
    const int gen = beginRestore();
    const std::weak_ptr<ExcelState> weak = keep;
    // Stale once the tab is released, a newer restore has begun, or the caller's view is gone;
    // viewGone may be empty. Every await below is followed by this check before the state is
    // changed further.
    const IsStale isStale = [weak, gen, viewGone] {
        const auto s = weak.lock();
        return !s || !s->attached() || s->restoreGeneration() != gen || (viewGone && viewGone());
    };
    try {
        bool ok = false;
        if (info && info->isNotEmpty()) {
            auto loading = loadFromTemplate(*info, isStale);
            ok = co_await std::move(loading);
            if (isStale()) co_return;
            // Set only after the load, because loading a file empties the bindings.
            if (ok) setBindings(templateBindings);
        }
        if (!ok) {
            auto restoring = restoreFromStorage();
            ok = co_await std::move(restoring);
            if (isStale()) co_return;
            if (!ok) {
                // Only the memory is emptied: clear() would delete the stored snapshot as well,
                // and a later restore would have nothing to try.
                resetMemory();
                co_return;
            }
        }
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("spreadsheet not restored: %1").arg(e.what()));
        co_return;
    }
    // Runs once the restored bindings are in place, so only elements still unbound are matched by
    // their text. The row is applied last to fill old and recovered bindings alike.
    recoverBindingsFromContent(elements);
    applyCurrentRow();
}

}  // namespace qm::spreadsheet

#include "moc_excel_state.cpp"
