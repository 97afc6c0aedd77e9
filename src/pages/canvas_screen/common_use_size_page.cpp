/*
 * Lets the user pick a label size: categories on the left, and on the right a search field above a
 * grid of cards. Data flows one way, from loadCategories(), which selects the first category, to
 * loadList(), which fills shown_, to rebuildGrid(), which makes the cards from it; choosing a
 * category or committing a search enters again at loadList(). Renaming and deleting change shown_
 * once the store has agreed and then rebuild the grid. The outcome is kept in one static result
 * that outlives the page, written while it is open, when a size is picked and on destruction.
 * Coroutines hold the page by QPointer and test it after each wait before touching it.
 */
#include "pages/canvas_screen/common_use_size_page.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/settings/app_setting_storage_service.h"
#include "core/state/unit_bloc.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "label_sizes/canvas_info_ext.h"
#include "label_sizes/label_size_store.h"
#include "pages/canvas_screen/canvas_size_preview.h"
#include "services/api_service_callback_util.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/holder_scope.h"
#include "widgets/menus/app_context_menu.h"
#include "widgets/smart_dialog_utils.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {

namespace {

QString tr_(const char* s) {
    return l10n::translate(QString::fromUtf8(s));
}

// Prefers the unit of the UnitBloc in scope; a widget outside such a scope uses the stored
// setting.
core::SupportedUnit currentUnit(const QWidget* w) {
    if (auto* units = widgets::HolderScope::find<core::UnitBloc>(w)) return units->unit();
    return core::AppSettingStorageService::getCurrentUnit();
}

// One result for the whole program. It outlives the page, so an opener can still read it after the
// dialog has gone, until the next page's constructor clears it.
sizes::CommonUseSizePageSelectResult& published() {
    static sizes::CommonUseSizePageSelectResult result;
    return result;
}

// A grid that re-lays its cards when its width changes.
class GridHost : public QWidget {
public:
    std::function<void()> onWidth;
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* e) override {
        // A change of height alone is ignored: laying out the cards changes the host's own height,
        // and reacting to that would start the rebuild over again.
        if (e->oldSize().width() != e->size().width() && onWidth) onWidth();
    }
};

// A category name in a full-width box; the selected one on a light green ground.
class CategoryEntry : public QLabel {
public:
    CategoryEntry(const QString& text, bool selected, std::function<void()> onTap, QWidget* parent)
        : QLabel(parent), onTap_(std::move(onTap)) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setAlignment(Qt::AlignCenter);
        setMinimumHeight(40);
        setCursor(Qt::PointingHandCursor);
        // A label does not paint its ground by default, and the Window colour set below would stay
        // unseen.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window,
                   QColor(selected ? widgets::Ui::kAccentPale : widgets::Ui::kWhite));
        p.setColor(QPalette::WindowText,
                   QColor(selected ? widgets::Ui::kAccent : widgets::Ui::kText));
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A button released outside the entry does not count, so a press can be taken back by
        // moving away. The handler may replace the whole list, this entry included.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// A fixed-width card with a preview of the size, its name and measurements, and a menu when asked
// for. The alignment, margins and hover look are left to applyDirection() and applyHover(), which
// run once here, after the parts they touch exist, and again when the direction or the hover state
// changes.
ConvasInfoCard::ConvasInfoCard(Config config, QWidget* parent)
    : QFrame(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("convasInfoCard"));
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(static_cast<int>(config_.width));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* box = new QFrame(this);
    box->setFixedHeight(98);
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                           .arg(QColor(widgets::Ui::kFill).name()));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    CanvasSizePreview::Config pc;
    pc.geometry = sizes::CanvasInfoGetters::geometry(config_.size);
    // Only the outline is wanted on a card, so no background picture reaches the preview to be
    // decoded.
    pc.geometry.background.reset();
    auto* preview = new CanvasSizePreview(pc, box);
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    boxLayout->addWidget(preview);
    // Made after the preview so that it lies on top of it. It is in no layout; applyHover() sizes
    // it.
    veil_ = new QWidget(box);
    veil_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,20);"));
    // Without this the shown veil would take the mouse events meant for what lies under it.
    veil_->setAttribute(Qt::WA_TransparentForMouseEvents);
    veil_->hide();
    column->addWidget(box);

    auto* titleRow = titleRow_ = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    name_ = new QLabel(this);
    name_->setTextFormat(Qt::PlainText);
    name_->setObjectName(QStringLiteral("cardName"));
    const QString shownName = nameShown();
    // Cut to 40 pixels less than the card, so a card 160 wide shows at most 120 pixels of name;
    // the tooltip carries it in full.
    name_->setText(name_->fontMetrics().elidedText(shownName, Qt::ElideRight,
                                                   static_cast<int>(config_.width) - 40));
    name_->setToolTip(shownName);
    texts->addWidget(name_);
    auto* sizeText = sizeText_ =
        new QLabel(widgets::SizeUnitExt::drawnLeftToRight(widgets::SizeUnitExt::unitStrWithShape(
                       QSizeF(config_.size.width, config_.size.height), config_.size.shapeType,
                       currentUnit(this))),
                   this);
    sizeText->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor(widgets::Ui::kTextGrey).name()));
    texts->addWidget(sizeText);
    titleRow->addLayout(texts, 1);
    if (config_.showMenu) {
        widgets::MenuItems items{widgets::PatternContextMenuItems::rename(config_.onRename),
                                 widgets::PatternContextMenuItems::deleteItem(config_.onDelete)};
        auto* menu = new widgets::AppContextMenu(
            {.items = items,
             .builder = [this](widgets::AppContextMenuController& c) -> QWidget* {
                 // The button's handler refers to the controller it was given, which therefore has
                 // to live as long as the button does.
                 auto* more = widgets::AppButton::textGrey([&c] { c.toggle(); },
                                                           QStringLiteral("···"), this);
                 more->setObjectName(QStringLiteral("cardMore"));
                 return more;
             }},
            this);
        titleRow->addWidget(menu, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    applyDirection();
    applyHover();
}

void ConvasInfoCard::applyDirection() {
    // A label aligns by its own text's direction: a name of digits or a size would stand at
    // the left of a right-to-left card. The row's margins do not turn either.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring left and right by itself in a right-to-left layout,
    // which would undo the choice made here.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    name_->setAlignment(start | Qt::AlignVCenter);
    sizeText_->setAlignment(start | Qt::AlignVCenter);
    titleRow_->setContentsMargins(rtl ? 0 : 8, 0, rtl ? 8 : 0, 0);
}

void ConvasInfoCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) applyDirection();
    QFrame::changeEvent(event);
}

// The inch name is used only when the unit is inch and the size has one; otherwise the general
// name is shown.
QString ConvasInfoCard::nameShown() const {
    if (currentUnit(this) == core::SupportedUnit::inch && !config_.size.nameInch.isEmpty())
        return config_.size.nameInch;
    return config_.size.name;
}

void ConvasInfoCard::applyHover() {
    name_->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(QColor(hovered_ ? widgets::Ui::kAccent : widgets::Ui::kText).name()));
    // The box gets its real size only once the layout has run, after the constructor, so the veil
    // is fitted anew at each hover change.
    if (auto* box = veil_->parentWidget()) veil_->setGeometry(box->rect());
    veil_->setVisible(hovered_);
}

void ConvasInfoCard::enterEvent(QEnterEvent*) {
    hovered_ = true;
    applyHover();
}

void ConvasInfoCard::leaveEvent(QEvent*) {
    hovered_ = false;
    applyHover();
}

void ConvasInfoCard::mouseReleaseEvent(QMouseEvent* e) {
    // Counts only a left button released over the card, so dragging off it cancels the choice.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && config_.onTap)
        config_.onTap();
}

CommonUseSizePage::CommonUseSizePage(QWidget* dialogContext, core::CanvasInfoEnterType type,
                                     QWidget* parent)
    : QWidget(parent), dialog_(dialogContext), type_(type) {
    setObjectName(QStringLiteral("commonUseSizePage"));
    // Clears what an earlier page left behind, so that closing this one without a choice cannot
    // report the old selection.
    resetLastResult();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("sizeSplit"));
    // The handle is the plain line between the side list and the cards, without the style's
    // grip of dots; it still drags.
    split->setHandleWidth(1);
    split->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }")
                             .arg(QColor(widgets::Ui::kBorder).name()));
    categoryPane_ = new QWidget(split);
    categoryPane_->setMinimumWidth(80);
    categoryPane_->setMaximumWidth(350);
    categoryColumn_ = new QVBoxLayout(categoryPane_);
    categoryColumn_->setContentsMargins(0, 8, 0, 8);
    categoryColumn_->setSpacing(0);
    auto* content = new QWidget(split);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    // Committed when editing ends (Enter, or the caret leaving the field).
    searchField_ = new widgets::FormTextField(
        {.text = search_,
         .hintText = tr_("Please enter a label name or size"),
         .onEditingComplete = [this](const QString& t) { commitSearch(t); },
         .height = 32},
        content);
    searchField_->setObjectName(QStringLiteral("sizeSearch"));
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(14, 14, 14, 14);
    searchRow->addWidget(searchField_);
    contentColumn->addLayout(searchRow);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(widgets::Ui::kBorder).name()));
    contentColumn->addWidget(divider);
    status_ = new QLabel(content);
    status_->setAlignment(Qt::AlignCenter);
    status_->setObjectName(QStringLiteral("gridStatus"));
    contentColumn->addWidget(status_);
    auto* scroll = new QScrollArea(content);
    // Not a Tab stop of its own: its size cards take the focus and it scrolls to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new GridHost(scroll);
    // Called on the first layout and whenever the pane's width changes, for instance while the
    // splitter is dragged, so the number of columns follows.
    host->onWidth = [this] { rebuildGrid(); };
    gridHost_ = host;
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(20, 8, 20, 8);
    grid_->setHorizontalSpacing(13);
    grid_->setVerticalSpacing(30);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(gridHost_);
    scroll_ = scroll;
    contentColumn->addWidget(scroll, 1);
    split->addWidget(categoryPane_);
    split->addWidget(content);
    // Only the cards' side takes up extra width when the dialog grows; the side list keeps its
    // own.
    split->setStretchFactor(1, 1);
    split->setSizes({120, 600});
    column->addWidget(split);
    // Has to stay last: the coroutine starts running inside this call and uses the widgets made
    // above.
    loadCategories();
}

CommonUseSizePage::~CommonUseSizePage() {
    // Makes a list load that is still waiting out of date. The counter is shared with the
    // coroutines, so they can read it after the page has gone.
    ++*generation_;
    // Covers a dialog closed without a choice. Only the fields about the user's own sizes are
    // written, so a selection stored by pop() stays.
    publish();
}

const sizes::CommonUseSizePageSelectResult& CommonUseSizePage::lastResult() {
    return published();
}

void CommonUseSizePage::resetLastResult() {
    published() = {};
}

void CommonUseSizePage::publish() {
    auto& r = published();
    r.isMineChanged = mineChanged_;
    r.mineList = mineList_;
}

bool CommonUseSizePage::inMine() const {
    // The user's own sizes are the category whose shape is none; only its cards get the rename and
    // delete menu.
    return selected_ && selected_->typeValue == model::CanvasShape::none;
}

void CommonUseSizePage::loadCategories() {
    widgets::showText(status_, "text", l10n::uiText("Loading"));
    auto run = [](QPointer<CommonUseSizePage> self) -> QCoro::Task<void> {
        // An answer without data and one with an empty list both end in the default types, because
        // front() below needs at least one entry.
        auto answer = co_await sizes::LabelSizeCloud::service().getTypeList();
        if (!self) co_return;
        self->categories_ = answer.data.value_or(services::CanvasInfoService::defaultTypes());
        if (self->categories_.empty())
            self->categories_ = services::CanvasInfoService::defaultTypes();
        // A category chosen earlier is kept; the first one is only the starting point.
        if (!self->selected_) self->selected_ = self->categories_.front();
        self->rebuildCategories();
        emit self->categoriesLoaded();
        self->loadList();
    };
    auto running = run(this);
    Q_UNUSED(running);
}

void CommonUseSizePage::rebuildCategories() {
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately; the stretch at the end has no widget.
    while (QLayoutItem* item = categoryColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once because deleteLater() waits for the event loop, and the old entry
            // would overlap the new ones until then. It cannot be deleted directly: its own mouse
            // handler may be what led here.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (size_t i = 0; i < categories_.size(); ++i) {
        const bool on = selected_ && *selected_ == categories_[i];
        // The index stays valid for the entry's life, since the entries are made again after
        // categories_ is filled.
        auto* entry = new CategoryEntry(
            categories_[i].typeName, on, [this, i] { selectCategory(static_cast<int>(i)); },
            categoryPane_);
        entry->setObjectName(QStringLiteral("category%1").arg(i));
        categoryColumn_->addWidget(entry);
    }
    categoryColumn_->addStretch(1);
}

void CommonUseSizePage::selectCategory(int index) {
    if (index < 0 || index >= static_cast<int>(categories_.size())) return;
    // A copy, so the selection does not depend on the vector. The entries are rebuilt before
    // loading, so the highlight moves at once and does not wait for the list.
    selected_ = categories_[static_cast<size_t>(index)];
    rebuildCategories();
    loadList();
}

void CommonUseSizePage::commitSearch(const QString& text) {
    // Enter commits the text and leaving the field commits it again; the second time finds it
    // unchanged and loads nothing.
    if (text == search_) return;
    search_ = text;
    loadList();
}

// Empties the grid, then fetches and filters the sizes of the selected category. Several loads may
// be under way together, and only the one started last may show its answer.
void CommonUseSizePage::loadList() {
    if (!selected_) return;
    widgets::showText(status_, "text", l10n::uiText("Loading"));
    status_->show();
    // Cleared before the wait, so that cards of the previous category cannot be tapped under the
    // new one.
    shown_.clear();
    rebuildGrid();
    // Each load remembers its own number. If one category's load holds 5 and the next one started
    // holds 6, the answer to 5 finds 6 in the counter and is dropped, however late it arrives.
    const int generation = ++*generation_;
    auto run = [](QPointer<CommonUseSizePage> self, std::shared_ptr<int> current, int generation,
                  model::CanvasShape shape, core::CanvasInfoEnterType type,
                  QString search) -> QCoro::Task<void> {
        std::optional<std::vector<core::CanvasInfoData>> list;
        std::exception_ptr error;
        try {
            list = co_await sizes::DrawSizeApis::useCanvasInfoList(shape, type, search);
        } catch (...) {
            // Kept until after the test below, so the failure of a load that has been overtaken is
            // neither logged nor shown.
            error = std::current_exception();
        }
        if (!self || *current != generation) co_return;
        if (!list) {
            AppLogger::warning(
                QStringLiteral("尺寸列表加载失败: %1").arg(AppLogger::describe(error)));
            // The status label is still visible from the start of the load, so replacing its text
            // is enough; the grid stays empty.
            self->status_->setText(services::ApiServiceCallbackUtil::errorText(error));
            emit self->listLoaded();
            co_return;
        }
        // Read after the wait, so the filter goes by the unit in force when the list arrives.
        const bool inch = currentUnit(self) == core::SupportedUnit::inch;
        std::vector<core::CanvasInfoData> kept;
        for (auto& d : *list)
            if (sizes::CanvasInfoExt::filterQuery(d, search, inch)) kept.push_back(std::move(d));
        // Copied before shown_ takes the vector over by move. Other categories leave mineList_ as
        // it was.
        if (shape == model::CanvasShape::none) self->mineList_ = kept;
        self->shown_ = std::move(kept);
        self->publish();
        widgets::showText(self->status_, "text",
                          self->shown_.empty() ? l10n::uiText("No data available") : QString());
        // The label only serves an empty grid; with cards to show it gives up its room.
        self->status_->setVisible(self->shown_.empty());
        self->rebuildGrid();
        emit self->listLoaded();
    };
    auto running = run(this, generation_, generation, selected_->typeValue, type_, search_);
    Q_UNUSED(running);
}

// Throws all cards away and makes them again from shown_. It has to run after each change of
// shown_, because the cards' menu handlers address their sizes by index.
void CommonUseSizePage::rebuildGrid() {
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The viewport is what the cards can really use, without a scroll bar. During construction the
    // host may be resized before scroll_ is set, and the page's own width stands in.
    const auto layout = sizes::CommonUseSizeGrid::forWidth(
        scroll_ ? static_cast<QScrollArea*>(scroll_)->viewport()->width() : width());
    const bool mine = inMine();
    for (size_t i = 0; i < shown_.size(); ++i) {
        // The tap handler keeps this copy, so it does not depend on shown_ later.
        const core::CanvasInfoData size = shown_[i];
        const int index = static_cast<int>(i);
        auto* card = new ConvasInfoCard({.size = size,
                                         .width = layout.cardWidth,
                                         .onTap = [this, size] { pop(size); },
                                         .showMenu = mine,
                                         .onDelete = [this, index] { deleteCard(index); },
                                         .onRename = [this, index] { renameCard(index); }},
                                        gridHost_);
        // Fills row by row: with 4 columns, index 5 lands in row 1, column 1, both counted from 0.
        grid_->addWidget(card, index / layout.columns, index % layout.columns);
    }
}

void CommonUseSizePage::pop(std::optional<core::CanvasInfoData> selected) {
    sizes::CommonUseSizePageSelectResult r;
    r.selectedCanvasInfo = std::move(selected);
    r.isMineChanged = mineChanged_;
    r.mineList = mineList_;
    // Stored before the dialog closes, so lastResult() already agrees with the value the closing
    // dialog returns.
    published() = r;
    if (dialog_) widgets::DialogRoute::close(dialog_, QVariant::fromValue(r));
}

// Asks for a new name, stores it and updates the card. The coroutine works on a copy of the size,
// because shown_ may change while the dialog is open.
void CommonUseSizePage::renameCard(int index) {
    if (index < 0 || index >= static_cast<int>(shown_.size())) return;
    auto run = [](QPointer<CommonUseSizePage> self,
                  core::CanvasInfoData size) -> QCoro::Task<void> {
        const bool inch = currentUnit(self) == core::SupportedUnit::inch;
        widgets::InputDialogOptions o;
        // Offers the name that belongs to the current unit; for a size without an inch name the
        // field starts empty under inch.
        o.initContent = inch ? size.nameInch : size.name;
        o.maxLength = 100;
        auto asked = widgets::PDialog::showInputDialog(self, tr_("Rename"), o);
        const std::optional<QString> name = co_await std::move(asked);
        // Cancelling and an empty name both end here, before the loading indicator is shown, so
        // there is nothing to dismiss.
        if (!self || !name || name->isEmpty()) co_return;
        widgets::ZNSmartDialogUtils::showLoading();
        try {
            auto renamed = co_await sizes::DrawSizeApis::renameMyDrawSize(*name, size);
            if (renamed) {
                widgets::AppToast::success(tr_("Edit Success"));
                // The page may have closed during the wait. The rename is done all the same and
                // the toast is shown, but there is no grid left to update.
                if (self) {
                    // Found by localId and not by the index of the tapped card, as positions may
                    // have shifted during the wait.
                    for (auto& d : self->shown_)
                        if (d.localId == renamed->localId) d = *renamed;
                    if (self->mineList_) self->mineList_ = self->shown_;
                    // Stays true for the rest of the page's life once a rename or a delete has
                    // succeeded; the result carries it to the opener.
                    self->mineChanged_ = true;
                    self->publish();
                    self->rebuildGrid();
                }
            } else {
                widgets::AppToast::error(tr_("Edit Failed"));
            }
        } catch (...) {
            services::ApiServiceCallbackUtil::showErrorToast(std::current_exception());
        }
        // Reached after success, refusal and exception alike, since the handler above catches
        // everything; this pairs it with showLoading().
        widgets::ZNSmartDialogUtils::dismissLoading();
    };
    auto running = run(this, shown_[static_cast<size_t>(index)]);
    Q_UNUSED(running);
}

// Follows the same course as renameCard(): copy the size, ask, call the store, then update the
// page if it is still there.
void CommonUseSizePage::deleteCard(int index) {
    if (index < 0 || index >= static_cast<int>(shown_.size())) return;
    auto run = [](QPointer<CommonUseSizePage> self,
                  core::CanvasInfoData size) -> QCoro::Task<void> {
        auto asked = widgets::PDialog::showDeleteConfirmDialog(
            self, QColor(Qt::transparent), false,
            tr_("Are you sure you want to delete this size?"));
        const bool confirmed = co_await std::move(asked);
        // Nothing has been touched up to here, so a refusal or a closed page simply ends the run.
        if (!self || !confirmed) co_return;
        widgets::ZNSmartDialogUtils::showLoading();
        try {
            const bool gone = co_await sizes::DrawSizeApis::deleteMyDrawSize(size);
            // The card goes only after the store has confirmed the deletion; on a refusal or an
            // exception the grid stays as it is and a toast tells the user.
            if (gone) {
                widgets::AppToast::success(tr_("Delete Success"));
                if (self) {
                    std::erase_if(self->shown_,
                                  [&](const auto& d) { return d.localId == size.localId; });
                    if (self->mineList_) self->mineList_ = self->shown_;
                    self->mineChanged_ = true;
                    self->publish();
                    // The cards after the removed one move up by one, so they need new indexes in
                    // their handlers as well as new places.
                    self->rebuildGrid();
                }
            } else {
                widgets::AppToast::error(tr_("Delete Failed"));
            }
        } catch (...) {
            services::ApiServiceCallbackUtil::showErrorToast(std::current_exception());
        }
        widgets::ZNSmartDialogUtils::dismissLoading();
    };
    auto running = run(this, shown_[static_cast<size_t>(index)]);
    Q_UNUSED(running);
}

}  // namespace qm::pages

#include "moc_common_use_size_page.cpp"
