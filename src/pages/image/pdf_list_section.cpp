/*
 * Shows the PDF history as a header over a scrolling list of rows, and turns presses into calls on
 * the history or the opener. A command changes the history, whose changed() signal runs rebuild(),
 * and the whole content is made again from it, so rows keep no state of their own. The header must
 * be built before the rows, because they copy the width of its time title. Rename and delete are
 * coroutines that wait for a dialog and check afterwards that the widget still exists.
 */
#include "pages/image/pdf_list_section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/translate_keys.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/left_to_right_runs.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/menus/app_context_menu.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {

namespace {

// One line of text cut with an ellipsis at the width it is given.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text) : QLabel(text) {
        // The width of the text is left out of the layout; otherwise a long name would widen its
        // column instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // The cut is made at each painting from the full text, so a wider window shows more of it
        // again.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// A row that opens its file when pressed outside its tick and menu.
class RowFrame : public QWidget {
public:
    explicit RowFrame(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        // A plain QWidget subclass does not draw the borders of its style sheet without this, and
        // the lines between the rows are such borders.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release, and only within the row, so a press can be called off by dragging out
        // of it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

const QString kGreyText = QStringLiteral("color:#808080;font-size:14px");
const QString kColumnTitle = QStringLiteral("color:#808080;font-size:14px;font-weight:500");

QLabel* greyText(const QString& text) {
    auto* l = new ElidedLabel(text);
    l->setStyleSheet(kGreyText);
    return l;
}

// How wide a label of the style draws the text.
int drawnWidth(const QString& style, const QString& text) {
    // A label that is never shown, polished by hand so that the style sheet's font is in force
    // before the text is measured.
    QLabel probe;
    probe.setStyleSheet(style);
    probe.ensurePolished();
    return probe.fontMetrics().horizontalAdvance(text);
}

widgets::AssetGenImage asset(const char* path) {
    return widgets::AssetGenImage{QString::fromLatin1(path)};
}

}  // namespace

PdfListSectionWidget::PdfListSectionWidget(PdfHistory& history, Opener open, QWidget* parent)
    : QWidget(parent), history_(history), open_(std::move(open)) {
    setObjectName(QStringLiteral("pdfListSection"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The history is held by reference and must outlive this widget. With this widget as context,
    // the connection ends when it is destroyed.
    connect(&history_, &PdfHistory::changed, this, &PdfListSectionWidget::rebuild);
    rebuild();
}

int PdfListSectionWidget::timeColumnWidth() const {
    // The widest time of the format: digits differ in width in some fonts.
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        // Each digit fills the whole format in turn, for 8 "8888-88-88 88:88:88", and the widest
        // of the ten strings wins.
        const QString d(2, QLatin1Char(digit));
        widest =
            std::max(widest, drawnWidth(kGreyText, d + d + QLatin1Char('-') + d + QLatin1Char('-') +
                                                       d + QLatin1Char(' ') + d + QLatin1Char(':') +
                                                       d + QLatin1Char(':') + d));
    }
    // The title is absent until the first header is built, and a translated title may be wider
    // than any time.
    if (timeTitle_)
        widest = std::max(
            widest, drawnWidth(kColumnTitle, static_cast<QLabel*>(timeTitle_.data())->text()));
    return widest + 8;
}

void PdfListSectionWidget::nameSelectAll() {
    // The pointer is null while no header exists, as with an empty history.
    if (selectAll_) selectAll_->setAccessibleName(l10n::translate("Select All"));
}

void PdfListSectionWidget::fitTimeColumn() {
    if (!content_) return;
    const int width = timeColumnWidth();
    if (timeTitle_) timeTitle_->setFixedWidth(width);
    // The rows' time labels are found by object name, so the name given in buildPdfItem must stay
    // the same as here.
    for (QLabel* time : content_->findChildren<QLabel*>(QStringLiteral("rowTime")))
        time->setFixedWidth(width);
}

void PdfListSectionWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        nameSelectAll();
        // The column's title has its new words once every view has taken the change.
        QMetaObject::invokeMethod(this, &PdfListSectionWidget::fitTimeColumn, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void PdfListSectionWidget::styleCheck(QCheckBox* box) {
    box->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator{width:14px;height:14px;border:2px solid #d9d9d9;border-radius:3px;"
        "background:transparent}"
        "QCheckBox::indicator:checked{border-color:#00cc55;background:#00cc55}"));
}

void PdfListSectionWidget::rebuild() {
    // Rebuilt from the history whenever it changes; a view of the old rows may still be
    // handling its press, so it is deleted later.
    if (content_) {
        // Deletion waits for the event loop, so the old content is hidden at once; it would
        // otherwise share the layout with the new one until then.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* l = new QVBoxLayout(content_);
    l->setContentsMargins(0, 0, 0, 0);
    if (history_.isEmpty()) {
        l->addWidget(new widgets::EmptyWidget, 1);
    } else {
        // Comes before the rows: it sets timeTitle_, from which each row takes the width of its
        // time column.
        l->addWidget(buildHeader());
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("pdfList"));
        // Only a frame round the rows: Tab goes to their controls.
        scroll->setFocusPolicy(Qt::NoFocus);
        // The rows follow the width of the viewport, which gives the stretching columns a width to
        // share.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* rows = new QWidget;
        auto* rl = new QVBoxLayout(rows);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(0);
        // Each row keeps its index in its handlers. That index holds for the list as it is now,
        // which is why a change of the list makes all rows anew.
        for (int i = 0; i < history_.pdfFiles().size(); ++i) rl->addWidget(buildPdfItem(i));
        // Takes the spare height, so that a few rows stay together at the top.
        rl->addStretch();
        scroll->setWidget(rows);
        l->addWidget(scroll, 1);
    }
    layout_->addWidget(content_);
}

QWidget* PdfListSectionWidget::buildHeader() {
    auto* header = new QWidget;
    auto* v = new QVBoxLayout(header);
    v->setContentsMargins(0, 0, 0, 8);
    auto* top = new QHBoxLayout;
    auto* title = widgets::newLabel(l10n::uiText("历史文件"));
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:20px;color:black"));
    top->addWidget(title);
    top->addStretch();
    // A tick emits changed(), which builds the header again; that is how this button comes and
    // goes.
    if (history_.selectedCount() > 0) {
        auto* del = widgets::AppButton::danger(
            [this] {
                // The task is dropped while its coroutine runs on past the dialog; deleteSelected
                // guards itself against this widget being destroyed.
                auto run = deleteSelected();
                Q_UNUSED(run);
            },
            l10n::translate("Delete"));
        del->setObjectName(QStringLiteral("historyDeleteButton"));
        del->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        top->addWidget(del);
        top->addSpacing(12);
    }
    auto* print =
        widgets::AppButton::primary([this] { printSelected(); }, l10n::translate("Print"));
    print->setObjectName(QStringLiteral("historyPrintButton"));
    // Sized to their texts.
    print->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(print);
    v->addLayout(top);

    auto* columns = new QHBoxLayout;
    auto* all = new QCheckBox;
    all->setObjectName(QStringLiteral("selectAllBox"));
    styleCheck(all);
    // Stored before nameSelectAll, which reaches the box through this pointer.
    selectAll_ = all;
    nameSelectAll();
    all->setChecked(history_.isAllSelectedFile());
    // clicked comes from the user alone, so the setChecked above does not call back into the
    // history. The handler asks the history, not the box: with 2 of 3 rows ticked a press ticks
    // all 3, and the next one clears them.
    connect(all, &QCheckBox::clicked, this, [this] {
        if (history_.isAllSelectedFile())
            history_.clearSelection();
        else
            history_.selectAll();
    });
    columns->addWidget(all);
    // The name and the folder share the room the whole time leaves.
    for (const char* text : {"文件名", "文件位置"}) {
        auto* t = widgets::newLabel(l10n::uiText(text));
        t->setStyleSheet(kColumnTitle);
        // With the widths of the texts ignored and equal stretch, the two columns get equal shares
        // whatever the language. The rows' cells are set up alike, so that they stay under their
        // titles.
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        columns->addWidget(t, 1);
    }
    auto* time = widgets::newLabel(l10n::uiText("创建时间"));
    time->setObjectName(QStringLiteral("timeTitle"));
    time->setStyleSheet(kColumnTitle);
    // Set before the width is measured, so that timeColumnWidth counts this title's words. It
    // casts the pointer to QLabel, so only a label may be stored here.
    timeTitle_ = time;
    time->setFixedWidth(timeColumnWidth());
    columns->addWidget(time);
    // Over the rows' menus: a view of their width, so the columns line up with the rows'.
    auto* menus = new QWidget;
    // The same 48 pixels as the menu widget in buildPdfItem; change both together.
    menus->setFixedWidth(48);
    columns->addWidget(menus);
    v->addLayout(columns);
    return header;
}

QWidget* PdfListSectionWidget::buildPdfItem(int row) {
    // A reference into the history's list, good only while the row is being built. The handlers
    // below capture the row number instead, since the list may have changed by the time they run.
    const PdfFile& file = history_.pdfFiles().at(row);
    auto* item = new RowFrame([this, row] {
        if (open_) open_({row});
    });
    // The number makes the name unique, and the style sheet below selects by it, so the border
    // goes to the row and not to the widgets inside it.
    item->setObjectName(QStringLiteral("pdfRow%1").arg(row));
    // Said as a button that opens the file, by the file's own name.
    widgets::setAccessibleRole(item, QAccessible::Button, [this, row] {
        if (open_) open_({row});
    });
    item->setAccessibleName(file.displayName);
    // A line under every row, and over the first.
    item->setStyleSheet(
        QStringLiteral("#pdfRow%1{border-bottom:1px solid #e6e6e6;%2}")
            .arg(row)
            .arg(row == 0 ? QStringLiteral("border-top:1px solid #e6e6e6") : QString()));
    auto* h = new QHBoxLayout(item);
    h->setContentsMargins(0, 8, 0, 8);
    auto* check = new QCheckBox;
    check->setObjectName(QStringLiteral("rowCheck"));
    styleCheck(check);
    check->setChecked(history_.isSelected(row));
    // Said as the row's file, which is the user's own name.
    check->setAccessibleName(file.displayName);
    // The press leads through toggleSelect and changed() to rebuild(), which replaces this very
    // box while its signal is still being handled.
    connect(check, &QCheckBox::clicked, this, [this, row] { history_.toggleSelect(row); });
    h->addWidget(check);

    auto* nameCell = new QWidget;
    auto* nl = new QHBoxLayout(nameCell);
    nl->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(QStringLiteral("PDF"));
    icon->setStyleSheet(
        QStringLiteral("background:#ff4d4d;color:white;font-size:9px;font-weight:bold;padding:2px;"
                       "border-radius:2px"));
    nl->addWidget(icon);
    // The file's name and folder are shown as written, in right-to-left screens too.
    auto* name = new ElidedLabel(widgets::leftToRightRun(file.displayName));
    name->setObjectName(QStringLiteral("rowName"));
    name->setStyleSheet(QStringLiteral("font-size:14px;font-weight:500"));
    // Carries the whole name, which the label may have cut.
    name->setToolTip(file.displayName);
    nl->addWidget(name, 1);
    // Ignored like its title, so that the badge and the name do not shift the column.
    nameCell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(nameCell, 1);
    auto* folder = greyText(widgets::leftToRightRun(file.directoryPath()));
    folder->setObjectName(QStringLiteral("rowFolder"));
    h->addWidget(folder, 1);
    auto* time = greyText(file.addedAtFormatted());
    time->setObjectName(QStringLiteral("rowTime"));
    // Never squeezed: the whole time, as wide as its title above it.
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // minimumWidth() is the value setFixedWidth gave the title. Its actual width is not settled
    // yet, as the new header has not been laid out.
    time->setFixedWidth(timeTitle_ ? timeTitle_->minimumWidth() : timeColumnWidth());
    h->addWidget(time);

    auto rename = std::make_shared<widgets::AppContextMenuItemModel>();
    rename->title = l10n::translate("Rename");
    rename->icon = asset("assets/home/rename_inactivated.png");
    rename->activeIcon = asset("assets/home/rename_activated.png");
    // The task is dropped and the coroutine carries on alone; its outcome reaches the user as a
    // toast.
    rename->onTap = [this, row] {
        auto run = renameRow(row);
        Q_UNUSED(run);
    };
    auto remove = std::make_shared<widgets::AppContextMenuItemModel>();
    remove->title = l10n::translate("Delete");
    remove->icon = asset("assets/home/delete_inactivated.png");
    remove->activeIcon = asset("assets/home/delete_activated.png");
    remove->textStyle = widgets::MenuTextStyle{widgets::Ui::kDestructive, 12, 400};
    remove->hoverTextStyle = widgets::MenuTextStyle{widgets::Ui::kDestructive, 12, 400};
    remove->hoverColor = widgets::Ui::kDestructiveMenuHover;
    remove->onTap = [this, row] {
        auto run = deleteRow(row);
        Q_UNUSED(run);
    };
    widgets::AppContextMenu::Config menu;
    menu.items = {rename, remove};
    menu.position = widgets::AppContextMenuPosition::below;
    menu.direction = widgets::AppContextMenuDirection::right;
    menu.panelBuilders.minWidth = 150;
    menu.builder = [](widgets::AppContextMenuController& controller) -> QWidget* {
        widgets::IconButtonOptions o;
        o.hoverIcon = asset("assets/tab/tab_setting_hover.png");
        o.pressedIcon = o.hoverIcon;
        o.iconSize = 20;
        o.padding = QMargins(8, 8, 8, 8);
        o.backgroundColor = widgets::Ui::kTransparent;
        auto* b = widgets::AppButton::lightIconButton(
            asset("assets/tab/tab_setting.png"), [&controller] { controller.toggle(); }, o);
        b->setObjectName(QStringLiteral("rowMenuButton"));
        widgets::setI18nToolTip(b, QStringLiteral("More"));
        return b;
    };
    auto* menuWidget = new widgets::AppContextMenu(std::move(menu));
    menuWidget->setObjectName(QStringLiteral("rowMenu"));
    menuWidget->setFixedWidth(48);
    h->addWidget(menuWidget);
    return item;
}

void PdfListSectionWidget::printSelected() {
    // The Print button is there without ticks too, so this case is reached by an ordinary press.
    if (history_.selectedCount() == 0) {
        widgets::AppToast::warning(l10n::translate("请先选择要打印的文件"));
        return;
    }
    // The rows go out in ascending order, so the files are handed over in the order of the list,
    // not of ticking.
    if (open_) open_(history_.selectedIndexes());
}

QCoro::Task<void> PdfListSectionWidget::deleteSelected() {
    // The widget may be destroyed while the dialog is open. The pointer lives in the coroutine's
    // frame and turns null then.
    QPointer<PdfListSectionWidget> self(this);
    if (history_.selectedCount() == 0) {
        widgets::AppToast::warning(l10n::translate("请先选择要删除的文件"));
        co_return;
    }
    auto asking = widgets::PDialog::showDeleteConfirmDialog(
        this, std::nullopt, true,
        l10n::translate("Are you sure you want to delete the selected PDF files?"),
        l10n::translate("确认删除"));
    const bool yes = co_await std::move(asking);
    // Tested before history_ is used, since that member belongs to a widget that may no longer
    // exist.
    if (!self || !yes) co_return;
    history_.removeSelectedFiles();
}

QCoro::Task<void> PdfListSectionWidget::deleteRow(int row) {
    QPointer<PdfListSectionWidget> self(this);
    if (!history_.isValidIndex(row)) {
        widgets::AppToast::error(l10n::translate("Delete Failed"));
        co_return;
    }
    // The message gets its own text before the wait, so nothing refers to the list while the
    // dialog is open.
    const QString message = l10n::translateWithArgs(QStringLiteral("确定要删除文件 %s 吗?"),
                                                    {history_.pdfFiles().at(row).displayName});
    auto asking = widgets::PDialog::showDeleteConfirmDialog(this, std::nullopt, true, message,
                                                            l10n::translate("确认删除"));
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    // The removal emits changed(), so the list has already been built again when the toast
    // appears. No entry comes back for a row out of range.
    if (history_.removePdfFile(row))
        widgets::AppToast::success(l10n::translate("Delete Success"));
    else
        widgets::AppToast::error(l10n::translate("Delete Failed"));
}

QCoro::Task<void> PdfListSectionWidget::renameRow(int row) {
    QPointer<PdfListSectionWidget> self(this);
    if (!history_.isValidIndex(row)) {
        widgets::AppToast::error(l10n::translate("Edit Failed"));
        co_return;
    }
    widgets::InputDialogOptions o;
    // The suffix is taken off for editing and put back by renamedName: "report.pdf" is offered as
    // "report".
    o.initContent = PdfHistory::renamePrefill(history_.pdfFiles().at(row).displayName);
    o.hintText = l10n::translate("请输入文件名称");
    o.emptyTipText = l10n::translate("文件名称不能为空");
    // Given for the typed text, before the suffix is added: 100 characters without one are stored
    // as 104.
    o.maxLength = 100;
    auto asking = widgets::PDialog::showInputDialog(this, l10n::translate("Rename"), o);
    const std::optional<QString> typed = co_await std::move(asking);
    // No value means that the dialog gave no text, and the name stays as it was without a message.
    if (!self || !typed) co_return;
    const std::optional<QString> name = PdfHistory::renamedName(*typed);
    // Text of spaces alone comes back as none, and the rename ends here with nothing changed.
    if (!name) co_return;
    // Renaming saves the list and emits changed() before it returns, so the row already shows the
    // new name when the toast appears.
    if (history_.renamePdfFile(row, *name))
        widgets::AppToast::success(l10n::translate("Edit Success"));
    else
        widgets::AppToast::error(l10n::translate("Edit Failed"));
}

}  // namespace qm::pages

#include "moc_pdf_list_section.cpp"
