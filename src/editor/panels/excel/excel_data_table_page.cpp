/*
 * Lets the user pick a sheet, rows and columns, and puts the chosen columns on the canvas. Sheet,
 * row selection, current row and search text live in the tab's spreadsheet state: a click changes
 * the state, and its signals bring the change back to the table model. The column choice is
 * different, being held in the page as choice_ and pushed to the model after each change; it
 * reaches the canvas when applyColumnSelection runs. Changing the current row or the sheet, by
 * contrast, is applied to the canvas at once.
 */
#include "editor/panels/excel/excel_data_table_page.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <optional>

#include "editor/panels/excel/excel_canvas_binding.h"
#include "editor/panels/excel/excel_data_table_model.h"
#include "editor/panels/excel/excel_data_table_view.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_state.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

using l10n::translate;
using l10n::uiText;
using spreadsheet::ExcelState;

namespace {

// The file tab: a light grey box that shows the file list again.
class FileTab : public QLabel {
public:
    FileTab(const widgets::UiText& text, std::function<void()> onTap) : onTap_(std::move(onTap)) {
        widgets::showText(this, "text", text);
        setObjectName(QStringLiteral("fileTab"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(
            QStringLiteral("QLabel { background: #F5F5F5; color: #808080; font-size: "
                           "12px; border-radius: 4px; padding: 6px 12px; }"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Other mouse buttons and an empty callback are ignored.
        if (e->button() == Qt::LeftButton && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QFrame* divider() {
    auto* d = new QFrame;
    d->setFixedHeight(1);
    d->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    return d;
}

}  // namespace

ExcelDataTablePage::ExcelDataTablePage(QString tabId, std::function<void()> onChangeFile,
                                       std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent),
      tabId_(std::move(tabId)),
      onChangeFile_(std::move(onChangeFile)),
      onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("excelDataTablePage"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    // Toolbar, first line.
    auto* bar = new QWidget;
    auto* bl = new QVBoxLayout(bar);
    bl->setContentsMargins(24, 12, 24, 12);
    bl->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new FileTab(translate(QStringLiteral("文件名")), [this] {
        if (onChangeFile_) onChangeFile_();
    }));
    auto* pageLabel = widgets::newLabel(uiText(QStringLiteral("Select page")));
    pageLabel->setStyleSheet(QStringLiteral("color: #808080;"));
    line->addWidget(pageLabel);
    sheets_ = new QComboBox;
    sheets_->setObjectName(QStringLiteral("sheetChooser"));
    sheets_->setFixedWidth(140);
    widgets::showText(sheets_, "placeholderText", uiText(QStringLiteral("Select worksheet")));
    // Qt emits activated for a choice made by the user, not for one set in code, so refilling the
    // box in syncSheet does not switch sheets.
    connect(sheets_, &QComboBox::activated, this,
            [this](int i) { selectSheet(sheets_->itemData(i).toString()); });
    line->addWidget(sheets_);
    line->addStretch(1);
    widgets::AppButtonOptions small;
    small.size = widgets::AppButtonSize::min;
    small.padding = QMargins(16, 8, 16, 8);
    // The task is dropped straight away, but a QCoro coroutine starts at once and runs on after
    // its task object is gone, so the question still gets its answer.
    auto* detach =
        widgets::AppButton::danger([this] { auto t = confirmDetach(); },
                                   translate(QStringLiteral("Disconnect association")), small);
    detach->setObjectName(QStringLiteral("detachButton"));
    line->addWidget(detach);
    auto* confirm = widgets::AppButton::primary(
        [this] {
            if (onConfirm_) onConfirm_();
        },
        translate(QStringLiteral("Confirm")), small);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    line->addWidget(confirm);
    bl->addLayout(line);

    // Second line: the search only colours cells.
    widgets::AppTextFieldConfig sc;
    sc.hintText = translate(QStringLiteral("Fuzzy search size/name"));
    sc.contentPadding = QMargins(12, 6, 12, 6);
    // The text goes to the state and not straight to the model; searchTextChanged then carries it
    // on, so the model follows the state's text.
    sc.onChanged = [this](const QString& text) {
        if (auto* st = state()) st->setSearchText(text);
    };
    search_ = new widgets::AppTextField(sc);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setFixedHeight(32);
    bl->addWidget(search_);
    l->addWidget(bar);
    l->addWidget(divider());

    // The table inside a 24-pixel margin and a thin rounded border.
    auto* outer = new QWidget;
    auto* ol = new QVBoxLayout(outer);
    ol->setContentsMargins(24, 24, 24, 24);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("tableFrame"));
    frame->setStyleSheet(
        QStringLiteral("#tableFrame { border: 1px solid #E6E6E6; border-radius: 6px; }"));
    tableStack_ = new QStackedLayout(frame);
    tableStack_->setContentsMargins(1, 1, 1, 1);
    model_ = new ExcelDataTableModel(this);
    view_ = new ExcelDataTableView;
    view_->setTableModel(model_);
    // The view just reports which row, column or corner was clicked, and the handlers here decide
    // what changes.
    connect(view_, &ExcelDataTableView::rowTickClicked, this, [this](int r) { toggleRow(r); });
    connect(view_, &ExcelDataTableView::rowClicked, this, [this](int r) { selectRow(r); });
    connect(view_, &ExcelDataTableView::columnClicked, this,
            [this](const QString& c) { toggleColumn(c); });
    connect(view_, &ExcelDataTableView::selectAllClicked, this, [this] { toggleAllSelection(); });
    noColumns_ =
        widgets::newLabel(uiText(QStringLiteral("The current worksheet has no columns to "
                                                "display")));
    noColumns_->setAlignment(Qt::AlignCenter);
    noColumns_->setStyleSheet(QStringLiteral("color: #808080;"));
    tableStack_->addWidget(view_);
    tableStack_->addWidget(noColumns_);
    ol->addWidget(frame);
    l->addWidget(outer, 1);

    // The lambda below may keep the state's pointer, because Qt drops a connection when its sender
    // is destroyed.
    if (ExcelState* st = state()) {
        connect(st, &ExcelState::sheetChanged, this, [this] { syncSheet(); });
        connect(st, &ExcelState::fileChanged, this, [this] { syncSheet(); });
        connect(st, &ExcelState::selectionChanged, this, [this] { syncSelection(); });
        connect(st, &ExcelState::searchTextChanged, this,
                [this, st] { model_->setSearchText(st->searchText()); });
        search_->setText(st->searchText());
    }
    // The sheet goes in first and the starting columns are chosen after it. Both run before any
    // signal arrives, so the page is filled from the moment it is built.
    syncSheet();
    resetSelectedColumns();
    QPointer<ExcelDataTablePage> self(this);
    // A zero timer waits for the event loop, so the bindings are tidied after construction has
    // finished and not in the middle of it.
    QTimer::singleShot(0, this, [self] {
        if (self) self->afterFirstFrame();
    });
}

ExcelDataTablePage::~ExcelDataTablePage() {
    // The search text belongs to the tab's state, which can outlast the page, so it is emptied
    // here.
    if (ExcelState* st = state()) st->setSearchText(QString());
}

void ExcelDataTablePage::setScrollMemory(ScrollMemory memory) {
    // The first memory given stays; a second call would connect both scroll bars again.
    if (!memory || scrollMemory_) return;
    scrollMemory_ = std::move(memory);
    keepScroll(view_->horizontalScrollBar(), kHScrollKey);
    keepScroll(view_->verticalScrollBar(), kRowsScrollKey);
}

// The kept value is restored in steps while the table grows. With 900 kept, a range up to 400
// moves the bar to 400 and the wait goes on; once the range reaches 1200 the wait ends and the bar
// goes to 900. Without the wait, the interim 400 would overwrite the kept 900.
void ExcelDataTablePage::keepScroll(QScrollBar* bar, const QString& key) {
    // Until the kept value fits the bar's range it waits, and the bar's own moves are not kept.
    auto pending = std::make_shared<std::optional<int>>();
    if (const auto it = scrollMemory_->constFind(key); it != scrollMemory_->constEnd() && *it > 0)
        *pending = *it;
    const auto tryRestore = [bar, pending] {
        if (!*pending || bar->maximum() <= bar->minimum()) return;
        const int want = **pending;
        // The wait ends before the value is set, so that the resulting valueChanged already counts
        // as a move to keep.
        if (bar->maximum() >= want) pending->reset();
        bar->setValue(std::min(want, bar->maximum()));
    };
    connect(bar, &QScrollBar::rangeChanged, this, tryRestore);
    // A page on its way out (hidden, then unparented) loses its range: that is no user's move.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, memory = scrollMemory_, key, pending](int v) {
                if (!*pending && isVisible()) memory->insert(key, v);
            });
    // The range may have been set already, in which case no rangeChanged need follow, so one
    // attempt is made now.
    tryRestore();
}

ExcelState* ExcelDataTablePage::state() const {
    return ExcelState::find(tabId_);
}

void ExcelDataTablePage::afterFirstFrame() {
    if (ExcelState* st = state()) {
        st->pruneMissingBindings();
        st->syncHiddenBindings();
    }
    // The choice starts from the bound columns, so it is worked out again after the two calls
    // above may have changed them.
    resetSelectedColumns();
}

void ExcelDataTablePage::syncSheet() {
    ExcelState* st = state();
    if (!st) return;
    // Clearing and refilling the box moves its current index; the blocker keeps those moves from
    // being signalled.
    const QSignalBlocker block(sheets_);
    sheets_->clear();
    // The sheet's name is its value: kept as the entry's data, never read back from the text.
    for (const auto& s : st->sheets()) sheets_->addItem(s.name, s.name);
    // An index of -1 leaves the box without a choice, so the placeholder text shows.
    sheets_->setCurrentIndex(st->sheetName().isEmpty() ? -1 : sheets_->findData(st->sheetName()));
    // This clears the model's row selection, which is why syncSelection has to follow further
    // down.
    model_->setSheet(st->columns(), st->sheet().rows);
    model_->setSearchText(st->searchText());
    tableStack_->setCurrentWidget(st->columns().isEmpty() ? static_cast<QWidget*>(noColumns_)
                                                          : static_cast<QWidget*>(view_));
    syncSelection();
    syncWidths();
}

void ExcelDataTablePage::syncSelection() {
    if (ExcelState* st = state()) model_->setSelection(st->selectedRows(), st->currentRow());
    model_->setColumnChoice(choice_);
}

void ExcelDataTablePage::syncWidths() {
    ExcelState* st = state();
    if (!st || st->columns().isEmpty()) return;
    // Before the view has a usable width, the page's own is taken less the two 24-pixel margins. A
    // page 1000 wide gives 952, and 896 remain once the tick column's 56 are off. If nothing is
    // left, columnWidths is asked without a target width.
    const double w = view_->viewport()->width() > 0 ? view_->width() : width() - 48;
    const double available = w - ExcelDataTableModel::kTickColumnWidth;
    view_->setColumnWidths(
        st->columnWidths(available > 0 ? std::optional<double>(available) : std::nullopt));
}

void ExcelDataTablePage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    syncWidths();
}

void ExcelDataTablePage::applyCurrentRow() {
    if (ExcelState* st = state()) st->applyCurrentRow();
}

// Bound columns win, so the ticks begin with what is already on the canvas. With none bound the
// first column is ticked, and a sheet without columns leaves the choice empty.
void ExcelDataTablePage::resetSelectedColumns() {
    ExcelState* st = state();
    if (!st) return;
    const QStringList bound = st->boundColumns();
    if (!bound.isEmpty())
        choice_ = bound;
    else if (!st->columns().isEmpty())
        choice_ = {st->columns().first()};
    else
        choice_.clear();
    model_->setColumnChoice(choice_);
}

// Only the choice changes here. Unticking a bound column leaves its elements on the canvas until
// the choice is applied.
void ExcelDataTablePage::toggleColumn(const QString& column) {
    if (choice_.contains(column))
        choice_.removeAll(column);
    else
        choice_.append(column);
    model_->setColumnChoice(choice_);
}

void ExcelDataTablePage::toggleAllSelection() {
    ExcelState* st = state();
    if (!st || st->rowCount() == 0 || st->columns().isEmpty()) return;
    const bool all =
        st->selectedRowCount() == st->rowCount() && choice_.size() == st->columns().size();
    // Undoing a full selection falls back to row 0 and the first column, not to nothing, so there
    // is still something to apply. The rows are cleared first because the call after it is a
    // toggle.
    if (all) {
        st->clearRowSelection();
        st->toggleRowSelection(0);
        choice_ = {st->columns().first()};
    } else {
        st->selectAllRows();
        choice_ = st->columns();
    }
    model_->setColumnChoice(choice_);
    applyCurrentRow();
}

void ExcelDataTablePage::toggleRow(int row) {
    ExcelState* st = state();
    if (!st) return;
    const int before = st->currentRow();
    st->toggleRowSelection(row);
    // Ticking a row can move the current row; the canvas is updated just when it did, since it
    // shows the current row and not the ticks.
    if (st->currentRow() != before) applyCurrentRow();
}

void ExcelDataTablePage::selectRow(int row) {
    ExcelState* st = state();
    if (!st) return;
    const int before = st->currentRow();
    // Both conditions count: a refused row changes nothing, and clicking the row that is already
    // current does not apply it again.
    if (st->setCurrentRow(row) && st->currentRow() != before) applyCurrentRow();
}

void ExcelDataTablePage::selectSheet(const QString& name) {
    ExcelState* st = state();
    if (!st) return;
    st->selectSheet(name);
    // Unlike resetSelectedColumns, a sheet picked by hand starts with its first column, even if
    // some of its columns are bound.
    choice_ = st->columns().isEmpty() ? QStringList() : QStringList{st->columns().first()};
    model_->setColumnChoice(choice_);
    applyCurrentRow();
}

// Brings the canvas in line with the choice and returns true if it got that far. With A and B
// bound and B and C chosen, C is added, A is removed and B is left alone. An empty choice or no
// ticked row gives a warning and changes nothing; a sheet without columns returns false silently.
bool ExcelDataTablePage::applyColumnSelection() {
    ExcelState* st = state();
    if (!st || st->columns().isEmpty()) return false;
    if (choice_.isEmpty()) {
        widgets::AppToast::warning(translate(QStringLiteral("Please select at least one column")));
        return false;
    }
    if (st->selectedRowCount() == 0) {
        widgets::AppToast::warning(translate(QStringLiteral("Please select at least one row")));
        return false;
    }
    for (const QString& c : choice_)
        if (!st->isColumnBound(c)) ExcelCanvasBinding::addColumn(c, tabId_);
    // The bound columns are read after the additions; the new ones are in the choice, so they are
    // not taken off again.
    for (const QString& c : st->boundColumns())
        if (!choice_.contains(c)) ExcelCanvasBinding::removeColumn(c, tabId_);
    applyCurrentRow();
    widgets::AppToast::success(translate(QStringLiteral("Applied to canvas")));
    // The dialog closes on this signal, so it comes after the canvas is up to date.
    emit applied();
    return true;
}

QCoro::Task<void> ExcelDataTablePage::confirmDetach() {
    QPointer<ExcelDataTablePage> self(this);
    // The page can be destroyed while the question is open, so the tab id is copied into the
    // coroutine and the state is looked up by it afterwards, without touching the page.
    const QString tabId = tabId_;
    auto asking = widgets::PDialog::showCancelConfirmDialog(
        this,
        translate(QStringLiteral("After disconnecting, the canvas binding elements generated by "
                                 "Excel will be deleted and the current Excel data cleared. "
                                 "Continue?")),
        true, translate(QStringLiteral("Disconnect association")));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) co_return;
    if (ExcelState* st = ExcelState::find(tabId)) st->detachAll();
    widgets::AppToast::success(translate(QStringLiteral("Association disconnected")));
}

}  // namespace qm::panels

#include "moc_excel_data_table_page.cpp"
