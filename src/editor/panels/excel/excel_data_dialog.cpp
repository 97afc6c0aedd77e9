/*
 * Shows one of two pages under a fixed header, the file list or the data table, and swaps them as
 * the tab's spreadsheet state changes. The state's file and sheet signals, and the callbacks
 * handed to the pages, all end in choosePage, which compares what should be shown with what is
 * there and does nothing if they agree. The pages get their work done through callbacks: the list
 * through a bundle of functions bound to the tab id, the table through a request that comes back
 * to it as applyColumnSelection. Once the table reports that it has applied its columns, the
 * dialog closes.
 */
#include "editor/panels/excel/excel_data_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "editor/panels/excel/excel_canvas_binding.h"
#include "editor/panels/excel/excel_data_table_page.h"
#include "editor/panels/excel/excel_file_list_page.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_remote_files.h"
#include "spreadsheet/excel_state.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/drop_target_guard.h"
#include "widgets/helpers/key_stop.h"
#include "widgets/helpers/left_to_right_runs.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

using l10n::translate;
using l10n::uiText;
using spreadsheet::ExcelNetworkRecovery;
using spreadsheet::ExcelRemoteFiles;
using spreadsheet::ExcelState;

// The functions capture the tab id and not the dialog, and look the state up on each call, so they
// hold no pointer that could go stale. Those using find cope with a tab that has no state; those
// using state need one to work on.
ExcelFileListSource ExcelDataDialog::fileListSource(const QString& tabId) {
    ExcelFileListSource s;
    s.remoteFiles = [] { return ExcelRemoteFiles::instance().files(); };
    // Without a state for the tab, the shared cloud list's own loading flag is reported instead.
    s.loading = [tabId] {
        const ExcelState* st = ExcelState::find(tabId);
        return st ? st->loading() : ExcelRemoteFiles::instance().loading();
    };
    s.refreshWithRetry = []() -> QCoro::Task<bool> {
        // The recovery and the gave-up flag are reset before the refresh, so that a new request by
        // the user does not start from an earlier failure.
        ExcelNetworkRecovery::instance().reset();
        ExcelRemoteFiles::instance().setGaveUp(false);
        bool ok = true;
        try {
            auto refreshing = ExcelRemoteFiles::instance().refresh();
            co_await std::move(refreshing);
        } catch (...) {
            // The failure is only noted here, because C++ does not allow co_await inside a catch
            // handler; the retry therefore runs after the block. The result is true if the first
            // refresh succeeds, otherwise whatever the retry returns.
            ok = false;
        }
        if (ok) co_return true;
        auto retrying = ExcelNetworkRecovery::instance().retry();
        co_return co_await std::move(retrying);
    };
    s.downloadAndLoad = [tabId](services::ExcelFileModel f) -> QCoro::Task<void> {
        // The captured tab id is read before the task is awaited. A coroutine lambda's captures
        // live in the lambda object and not in the coroutine frame, so they should not be read
        // after a suspension; parameters taken by value do live in the frame.
        auto loading = ExcelState::state(tabId).downloadAndLoad(std::move(f));
        co_await std::move(loading);
    };
    s.uploadAndLoad = [tabId](QString path, QString name) -> QCoro::Task<void> {
        auto loading = ExcelState::state(tabId).uploadAndLoad(std::move(path), std::move(name));
        co_await std::move(loading);
    };
    s.cancelLoading = [tabId] {
        if (ExcelState* st = ExcelState::find(tabId)) st->cancelLoading();
    };
    s.readerWaiting = [tabId] {
        const ExcelState* st = ExcelState::find(tabId);
        return st && st->readerWaiting();
    };
    s.watchReaderWaiting = [tabId](QObject* context, std::function<void(bool)> onChange) {
        QObject::connect(&ExcelState::state(tabId), &ExcelState::readerWaitingChanged, context,
                         std::move(onChange));
    };
    s.deleteRemoteFiles = [](QList<std::int64_t> ids) -> QCoro::Task<void> {
        auto deleting = ExcelRemoteFiles::instance().deleteFiles(std::move(ids));
        co_await std::move(deleting);
    };
    s.cellsLeftOut = [tabId]() -> std::int64_t {
        const ExcelState* st = ExcelState::find(tabId);
        return st ? st->cellsLeftOut() : 0;
    };
    s.applyFirstRow = [tabId] {
        ExcelState* st = ExcelState::find(tabId);
        if (!st) return;
        st->setCurrentRow(0);
        st->applyRowToCanvas(0);
    };
    return s;
}

ExcelDataDialog::ExcelDataDialog(QString tabId, QWidget* dialogContext, QWidget* parent)
    : QWidget(parent), tabId_(std::move(tabId)), dialogContext_(dialogContext) {
    setObjectName(QStringLiteral("excelDataDialog"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(52);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(24, 0, 12, 0);
    hl->setSpacing(0);
    auto* title = widgets::newLabel(uiText(QStringLiteral("Excel data source")));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #1A1A1A;"));
    hl->addWidget(title);
    fileName_ = new QLabel;
    fileName_->setObjectName(QStringLiteral("dialogFileName"));
    fileName_->setStyleSheet(QStringLiteral("font-size: 14px; color: #999999;"));
    // The Ignored policy keeps the length of the name from setting the header's width; the label
    // takes what the stretch leaves over, and syncHeader cuts the text to fit.
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hl->addWidget(fileName_, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("excelDialogClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    widgets::showText(close, "toolTip", uiText(QStringLiteral("Close")));
    widgets::showText(close, "accessibleName", uiText(QStringLiteral("Close")));
    close->setCursor(Qt::PointingHandCursor);
    // Enter closes it as Space does.
    widgets::KeyStop::install(close, [close] { close->click(); });
    // The local variable named close hides the method, so this-> is needed to reach the dialog's
    // own close.
    connect(close, &QToolButton::clicked, this, [this] { this->close(); });
    hl->addWidget(close);
    l->addWidget(header);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    l->addWidget(divider);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    l->addLayout(body_, 1);

    // The tab owns the data source from here on.
    ExcelState& st = ExcelState::state(tabId_);
    connect(&st, &ExcelState::fileChanged, this, [this] { choosePage(); });
    connect(&st, &ExcelState::sheetChanged, this, [this] { choosePage(); });
    // Loading changes refresh the list page if it is the one shown; the data table does not need
    // them.
    connect(&st, &ExcelState::loadingChanged, this, [this] {
        if (auto* list = fileListPage()) list->sourceChanged();
    });
    auto& remote = ExcelRemoteFiles::instance();
    const auto listChanged = [this] {
        if (auto* list = fileListPage()) list->sourceChanged();
    };
    connect(&remote, &ExcelRemoteFiles::filesChanged, this, listChanged);
    connect(&remote, &ExcelRemoteFiles::loadingChanged, this, listChanged);
    choosePage();
}

ExcelFileListPage* ExcelDataDialog::fileListPage() const {
    return qobject_cast<ExcelFileListPage*>(page_.data());
}

ExcelDataTablePage* ExcelDataDialog::dataTablePage() const {
    return qobject_cast<ExcelDataTablePage*>(page_.data());
}

QString ExcelDataDialog::shownFileName() const {
    const ExcelState* st = ExcelState::find(tabId_);
    return st && !st->filePath().isEmpty() ? st->shownFileName() : QString();
}

// Up to 40 pixels of room the text is set whole, since so narrow a label would leave little but
// the ellipsis; from 41 on it is elided to fit. The tooltip carries the full name either way.
void ExcelDataDialog::syncHeader() {
    const QString name = shownFileName();
    fileName_->setToolTip(name);
    // The file's name as written, in right-to-left screens too.
    const QString text =
        name.isEmpty() ? QString() : QStringLiteral("  ·  ") + widgets::leftToRightRun(name);
    // One line: a long name ends in an ellipsis once the header has its width.
    const int room = fileName_->width();
    fileName_->setText(room > 40 ? fileName_->fontMetrics().elidedText(text, Qt::ElideRight, room)
                                 : text);
}

void ExcelDataDialog::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    syncHeader();
}

// The table is shown when the state has a spreadsheet and the user has not asked for the list.
// That wish, showFileList_, is set by the table's change-file callback and cleared by the list's
// callback, each followed by another call here.
void ExcelDataDialog::choosePage() {
    syncHeader();
    const ExcelState* st = ExcelState::find(tabId_);
    const bool table = st && st->hasExcel() && !showFileList_;
    QWidget* next = nullptr;
    if (table) {
        // A new file gives a fresh page.
        if (dataTablePage() && tablePath_ == st->filePath()) return;
        tablePath_ = st->filePath();
        auto* page = new ExcelDataTablePage(
            tabId_,
            [this] {
                showFileList_ = true;
                choosePage();
            },
            [this] { requestApply(); });
        connect(page, &ExcelDataTablePage::applied, this, [this] { this->close(); });
        // The positions belong to the dialog and are shared with each table page, so they outlast
        // a visit to the file list.
        page->setScrollMemory(scrollMemory_);
        next = page;
    } else {
        if (fileListPage()) return;
        tablePath_.clear();
        next = new ExcelFileListPage(tabId_, fileListSource(tabId_), [this] {
            showFileList_ = false;
            choosePage();
        });
    }
    if (page_) {
        // The old page may be the one whose callback led here, so it is deleted later, not at
        // once, and the call can still return through it. Hiding it first also stops it from
        // recording the scroll moves of its own teardown.
        page_->hide();
        page_->setParent(nullptr);
        page_->deleteLater();
    }
    page_ = next;
    body_->addWidget(next);
}

void ExcelDataDialog::requestApply() {
    // Requests are counted even when the file list is showing and there is no table to pass them
    // to.
    ++applyRequests_;
    if (auto* table = dataTablePage()) table->applyColumnSelection();
}

void ExcelDataDialog::close() {
    // The context is a guarded pointer, so a dialog built without one, or whose context has since
    // been destroyed, closes as a plain widget.
    if (dialogContext_)
        widgets::DialogRoute::close(dialogContext_);
    else
        QWidget::close();
}

QCoro::Task<void> ExcelDataDialog::show(QWidget* context, QString tabId) {
    const auto release = widgets::DropTargetGuard::push(widgets::DropTargetGuard::kExcelDataDialog);
    widgets::CustomDialogOptions o;
    // The title and close button are left out because the widget draws its own header with both.
    o.title = std::nullopt;
    o.showCloseButton = false;
    o.barrierDismissible = true;
    o.barrierColor = std::nullopt;
    o.dialogWidth = 1000;
    o.dialogHeight = 640;
    auto showing = widgets::PDialog::showCustomDialog(
        context,
        [tabId](QWidget* dialogContext, QWidget*) -> QWidget* {
            return new ExcelDataDialog(tabId, dialogContext);
        },
        o);
    co_await std::move(showing);
    // Drops are handed back after the awaited dialog has finished, not when it is merely opened.
    release();
}

}  // namespace qm::panels

#include "moc_excel_data_dialog.cpp"
