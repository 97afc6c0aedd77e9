/*
 * Draws a scrolling grid of template cards and carries out what the user asks of a card: open,
 * copy, rename or delete. The list hands its records, sorted when a sort type is given, to the
 * grid's model; the delegate paints them by row, and one geometry function gives painting and
 * mouse handling the same rectangles. A click or key becomes a signal with a row, which the list
 * turns into an action on the record there. Copy, rename and delete are coroutines that can
 * outlast the list, so they hold it through a QPointer and test it after each wait. Copy and
 * delete end with the refresh callback, while rename swaps the one record in place.
 */
#include "pages/template_library/pattern_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/settings/app_setting_storage_service.h"
#include "core/state/main_tab_bloc.h"
#include "core/state/unit_bloc.h"
#include "l10n/translate_keys.h"
#include "pages/template_library/pattern_thumbnails.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/holder_scope.h"
#include "widgets/menus/app_context_menu.h"
#include "widgets/style/painting.h"

namespace qm::library {

namespace {

// The model answers this role with the record's name, the same as the display role. The delegate
// does not go through it: it reads the whole record from the model by row.
constexpr int kRecordRole = Qt::UserRole + 1;

}  // namespace

// The size follows the way the picture lies. A 40 x 30 record whose thumbnail is 300 x 400 is
// written as 30 x 40, since one is wide and the other tall. Without a thumbnail, or when either of
// the two is square, the record's own order stands.
QString cardSizeText(const core::PatternData& r, std::optional<QSize> thumbnail) {
    QSizeF size(r.width, r.height);
    if (thumbnail && !thumbnail->isEmpty() && thumbnail->width() != thumbnail->height() &&
        r.width != r.height && (thumbnail->width() > thumbnail->height()) != (r.width > r.height))
        size.transpose();
    return widgets::SizeUnitExt::unitStrWithShape(size, r.shapeType,
                                                  core::AppSettingStorageService::getCurrentUnit());
}

namespace {

// Paints a card straight from the view's records, so a row means the same thing here as in the
// model. The view is its parent and outlives it, which lets it keep a bare pointer.
class PatternCardDelegate : public QStyledItemDelegate {
public:
    explicit PatternCardDelegate(PatternGridView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto& records = view_->records().records();
        if (index.row() < 0 || index.row() >= int(records.size())) return;
        const core::PatternData& r = records[std::size_t(index.row())];
        const auto g = PatternCardGeometry::of(option.rect, view_->actions(), option.direction);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Thumbnail box: light grey, 2 px border, radius 8.
        QPainterPath box;
        // The 2 px pen is centred on the path, so the path is drawn in by 1 px to keep the whole
        // border inside the thumbnail rectangle.
        box.addRoundedRect(QRectF(g.thumbnail).adjusted(1, 1, -1, -1), 8, 8);
        p->fillPath(box, QColor(0xF5, 0xF6, 0xF7));
        p->setPen(QPen(QColor(0xEB, 0xEC, 0xEE), 2));
        p->drawPath(box);
        const QRect inner = g.thumbnail.adjusted(
            PatternCardGeometry::kThumbMargin, PatternCardGeometry::kThumbMargin,
            -PatternCardGeometry::kThumbMargin, -PatternCardGeometry::kThumbMargin);
        // Stays empty until a picture is at hand. The card then shows the bare grey box and the
        // record's own size order; the loaded signal repaints the viewport and this runs again.
        std::optional<QSize> thumbnail;
        if (const auto src = PatternThumbnails::sourceOf(r, view_->baseFolder)) {
            if (const auto img = PatternThumbnails::instance().get(*src, inner.size())) {
                thumbnail = img->size();
                // Fits the whole picture inside the box: 400 x 200 in a space of 100 x 100 becomes
                // 100 x 50, centred, with grey left above and below.
                QSize s = img->size().scaled(inner.size(), Qt::KeepAspectRatio);
                QRect target(QPoint(0, 0), s);
                target.moveCenter(inner.center());
                QPainterPath clip;
                if (r.shapeType == model::CanvasShape::circle) {
                    // The round label fills its circle; the picture keeps its proportions.
                    const int d = std::min(inner.width(), inner.height());
                    QRect circle(0, 0, d, d);
                    circle.moveCenter(inner.center());
                    clip.addEllipse(QRectF(circle));
                    // Expanding makes the shorter side match the circle: a 200 x 100 picture in a
                    // circle of 80 becomes 160 x 80, and the clip cuts 40 off each end.
                    target =
                        QRect(QPoint(0, 0),
                              img->size().scaled(circle.size(), Qt::KeepAspectRatioByExpanding));
                    target.moveCenter(circle.center());
                } else {
                    clip.addRect(QRectF(target));
                }
                // White goes under the picture first, so its transparent parts show as white and
                // not as the grey of the box.
                p->fillPath(clip, Qt::white);
                p->setClipPath(clip);
                p->drawImage(target, *img);
                // The clip has to go before the hover tint, focus ring and text are drawn, or they
                // would be cut to the picture's shape.
                p->setClipping(false);
            }
        }
        // Black at alpha 13 of 255 darkens the box by about 5 percent, over the picture as well.
        if (view_->hoveredRow() == index.row()) p->fillPath(box, QColor(0, 0, 0, 13));
        // The card the keyboard is on.
        if (option.state & QStyle::State_HasFocus)
            widgets::paintFocusRing(*p, QRectF(g.thumbnail), 8);
        // Name and size.
        QFont f = option.font;
        f.setPixelSize(14);
        p->setFont(f);
        p->setPen(QColor(0x1F, 0x23, 0x29));
        p->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f).elidedText(r.name, Qt::ElideRight, g.name.width()));
        f.setPixelSize(12);
        p->setFont(f);
        p->setPen(QColor(0x86, 0x90, 0x9C));
        // Uses the size of the picture found above, so the two numbers may change places once the
        // thumbnail arrives.
        p->drawText(g.size, Qt::AlignLeft | Qt::AlignVCenter,
                    widgets::SizeUnitExt::drawnLeftToRight(cardSizeText(r, thumbnail)));
        // The button rectangle is empty when the view has no actions, and no dots are drawn then.
        if (!g.menuButton.isEmpty()) {
            p->setBrush(QColor(0x4E, 0x59, 0x69));
            p->setPen(Qt::NoPen);
            const QPointF c = QRectF(g.menuButton).center();
            for (int i = -1; i <= 1; ++i) p->drawEllipse(c + QPointF(i * 5.0, 0), 1.6, 1.6);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return view_->gridSize();
    }

    // The model gives nothing for the tooltip role, so the name is set as the viewport's own
    // tooltip before the base class handles the event.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // The whole name as a tooltip.
        const auto& records = view_->records().records();
        if (index.row() >= 0 && index.row() < int(records.size())) {
            setToolTipFor(view, records[std::size_t(index.row())].name);
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    static void setToolTipFor(QAbstractItemView* view, const QString& text) {
        view->viewport()->setToolTip(text);
    }
    PatternGridView* view_;
};

}  // namespace

// Splits a grid cell into thumbnail, name, size and menu button. Painting, hover, clicks and the
// menu key all take their rectangles from here, so what is drawn and what can be hit stay
// together; change positions here and not in a caller.
PatternCardGeometry PatternCardGeometry::of(const QRect& cell, bool actions,
                                            Qt::LayoutDirection direction) {
    PatternCardGeometry g;
    // Each cell gives up half a gap on every side, so two neighbouring cards end up a whole gap
    // apart.
    const int half = int(PatternGrid::kGap / 2);
    g.card = cell.adjusted(half, half, -half, -half);
    g.thumbnail = QRect(g.card.left(), g.card.top(), g.card.width(), kThumbHeight);
    // QRect::bottom() is the last row inside the rectangle, so 1 reaches the first row below it
    // and 8 is the space before the text.
    const int infoTop = g.thumbnail.bottom() + 1 + 8;
    const int textRight = actions ? g.card.right() - kMenuButton - 4 : g.card.right();
    // The closing 1 is there because right() is also the last pixel inside: from left 10 to right
    // 109 the width is 100. With actions the text stops 4 px short of the button.
    g.name = QRect(g.card.left(), infoTop, textRight - g.card.left() + 1, 22);
    g.size = QRect(g.card.left(), infoTop + 24, textRight - g.card.left() + 1, 18);
    if (actions) {
        g.menuButton =
            QRect(g.card.right() - kMenuButton + 1, infoTop + 6, kMenuButton, kMenuButton);
    }
    // Mirrors the parts within the card for right-to-left layouts. The thumbnail spans the full
    // width of the card and needs no mirroring.
    if (direction == Qt::RightToLeft) {
        for (QRect* r : {&g.name, &g.size, &g.menuButton})
            if (!r->isEmpty()) *r = QStyle::visualRect(direction, g.card, *r);
    }
    return g;
}

// A full reset: the view drops its current card, and the modelReset signal makes the grid work out
// its columns again.
void PatternListModel::setRecords(std::vector<core::PatternData> records) {
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

// Changes one row without a reset, so the current card and the scroll position stay. The row keeps
// its place even if the new name would sort elsewhere; a row out of range is ignored.
void PatternListModel::replace(int row, const core::PatternData& record) {
    if (row < 0 || row >= int(records_.size())) return;
    records_[std::size_t(row)] = record;
    emit dataChanged(index(row), index(row));
}

int PatternListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(records_.size());
}

QVariant PatternListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(records_.size())) return {};
    if (role == Qt::DisplayRole || role == kRecordRole)
        return records_[std::size_t(index.row())].name;
    return {};
}

PatternGridView::PatternGridView(bool actions, QWidget* parent)
    : QListView(parent), actions_(actions) {
    setObjectName(QStringLiteral("patternGrid"));
    setModel(&model_);
    setItemDelegate(new PatternCardDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // Nothing is ever selected, but the view still has a current index, which the keyboard
    // handling below relies on.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab reaches the cards (the first one, or the one the keyboard left); the arrows move
    // between them and Enter opens one. A click opens without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and the hover tint would not
    // follow the pointer.
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(40);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only while the cards overflow (relayout): a handle the full height of the track says
    // nothing.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cells already carry half a gap at their outer edge, so the margin is the padding less
    // that half; together they make the full padding.
    setViewportMargins(int(PatternGrid::kPadding - PatternGrid::kGap / 2), 0,
                       int(PatternGrid::kPadding - PatternGrid::kGap / 2), 0);
    // The card under the keyboard draws its own ring: no outline round the whole grid.
    setStyleSheet(
        QStringLiteral("QListView, QListView:focus { background: white; border: none; }"));
    // The thumbnail store is shared and outlives this view. Passing the view as context ends the
    // connection when the view is destroyed.
    connect(&PatternThumbnails::instance(), &PatternThumbnails::loaded, this,
            [this] { viewport()->update(); });
    // The rows the cards take decide whether the bar shows, and so the columns.
    connect(&model_, &QAbstractItemModel::modelReset, this, &PatternGridView::relayout);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &PatternGridView::relayout);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, &PatternGridView::relayout);
    relayout();
}

void PatternGridView::relayout() {
    // Changing the scroll bar policy below can resize the viewport and bring resizeEvent back
    // here. The flag stops that from nesting.
    if (relaying_) return;
    relaying_ = true;
    // The width the grid rule counts is the view's inside (the viewport's side margins and
    // the half gaps round the cells make the padding), less the scroll bar while the cards
    // overflow. The bar is shown or hidden here, not left to the list: the list lays its items
    // out in the width less a bar's breadth whether one shows or not, which put a row sized for
    // two cards on two rows.
    const QRect inside = contentsRect();
    const int full = inside.width();
    const int rowHeight = PatternCardGeometry::kHeight + int(PatternGrid::kGap);
    const auto rowsFor = [this](const PatternGrid& g) {
        // Division rounded up: 10 cards in 4 columns give 13 / 4 = 3 rows, and no cards give 0
        // rows, so an empty grid never overflows. The column count must be at least 1.
        return (model_.rowCount() + g.columns - 1) / g.columns;
    };
    PatternGrid g = PatternGrid::forWidth(full);
    // Overflow is judged at the full width, without a bar. If the cards do not fit, the columns
    // are counted again for the width the bar leaves.
    const bool overflows = rowsFor(g) * rowHeight > inside.height();
    const int bar =
        overflows ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar())
                  : 0;
    if (overflows) g = PatternGrid::forWidth(full - bar);
    setVerticalScrollBarPolicy(overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    grid_ = g;
    // The list starts a new row where a cell would reach past the viewport's last pixel, so
    // the cells of a row keep to one pixel less than its width.
    const int viewport = full - bar - int(2 * (PatternGrid::kPadding - PatternGrid::kGap / 2));
    // With 4 columns in a viewport of 800 px the limit is 799 / 4 = 199, so a row takes 796 px and
    // does not wrap early. The smaller of this and the card with its gap is used.
    const int cell = std::min(int(std::floor(grid_.cardWidth + PatternGrid::kGap)),
                              (viewport - 1) / grid_.columns);
    // A very narrow view can bring the cell to zero or below, so at least 1 px is kept.
    setGridSize(QSize(std::max(cell, 1), rowHeight));
    relaying_ = false;
}

void PatternGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    relayout();
}

void PatternGridView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex i = indexAt(event->position().toPoint());
    int row = -1;
    if (i.isValid()) {
        // Only the thumbnail counts as hovered. Over the name, the size or the dots the row stays
        // -1, though the pointer is inside the cell.
        const auto g = PatternCardGeometry::of(visualRect(i), actions_, layoutDirection());
        if (g.thumbnail.contains(event->position().toPoint())) row = i.row();
    }
    // Mouse moves come in large numbers, so the cursor and the viewport are touched only when the
    // hovered row changes.
    if (row != hovered_) {
        hovered_ = row;
        viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void PatternGridView::leaveEvent(QEvent* event) {
    // Once the pointer has left there are no more move events to clear the tint, so it is cleared
    // here.
    hovered_ = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void PatternGridView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const int key = event->key();
    // Handled keys return before the base class, which would otherwise act on them too. Without a
    // current card they go on to the base class.
    if (current.isValid() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        emit openRequested(current.row());
        event->accept();
        return;
    }
    // The menu key opens the card's own menu, where a click on its dots would.
    if (current.isValid() && actions_ && key == Qt::Key_Menu) {
        const auto g = PatternCardGeometry::of(visualRect(current), actions_, layoutDirection());
        emit menuRequested(current.row(), viewport()->mapToGlobal(g.menuButton.bottomLeft()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// A left click acts on release: on the thumbnail it opens the card, on the dots it asks for the
// menu, and on the name or size it does nothing.
void PatternGridView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex i = indexAt(pos);
    if (i.isValid() && event->button() == Qt::LeftButton) {
        const auto g = PatternCardGeometry::of(visualRect(i), actions_, layoutDirection());
        if (g.thumbnail.contains(pos)) {
            emit openRequested(i.row());
        } else if (!g.menuButton.isEmpty() && g.menuButton.contains(pos)) {
            // The menu point is the button's lower left corner in screen coordinates, the same one
            // the menu key sends.
            emit menuRequested(i.row(), viewport()->mapToGlobal(g.menuButton.bottomLeft()));
        }
    }
    QListView::mouseReleaseEvent(event);
}

PatternListView::PatternListView(std::vector<core::PatternData> patterns, bool showActionsButton,
                                 PatternDataType type, std::optional<PatternSortType> sortType,
                                 std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent),
      type_(type),
      onRefresh_(std::move(onRefresh)),
      grid_(new PatternGridView(showActionsButton, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    grid_->baseFolder = services.files ? services.files->baseFolder() : QString();
    connect(grid_, &PatternGridView::openRequested, this, &PatternListView::open);
    connect(grid_, &PatternGridView::menuRequested, this, &PatternListView::showMenu);
    PatternThumbnails::instance().evictLocal();
    // The list keeps the records in the order they came, and the grid gets a sorted copy. Without
    // a sort type both have the same order.
    patterns_ = std::move(patterns);
    sortType_ = sortType;
    grid_->records().setRecords(sortType_ ? PatternSortTypeExt::sort(*sortType_, patterns_)
                                          : patterns_);
}

void PatternListView::setPatterns(std::vector<core::PatternData> patterns,
                                  std::optional<PatternSortType> sortType) {
    // The same records and sort type leave the grid alone, so the scroll position and current card
    // survive a reload that brought nothing new.
    if (patterns == patterns_ && sortType == sortType_) return;
    patterns_ = std::move(patterns);
    sortType_ = sortType;
    PatternThumbnails::instance().evictLocal();
    grid_->records().setRecords(sortType_ ? PatternSortTypeExt::sort(*sortType_, patterns_)
                                          : patterns_);
}

void PatternListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The unit holder is looked up when the list is shown, from its place in the widget tree. The
    // flag is set only once a holder is found, so a later show tries again, and further shows do
    // not connect twice.
    if (followsUnit_) return;
    if (auto* units = widgets::HolderScope::find<core::UnitBloc>(this)) {
        followsUnit_ = true;
        // The size line of every card is written in the current unit: repaint, no reload.
        connect(units, &core::UnitBloc::stateChanged, grid_->viewport(),
                [this] { grid_->viewport()->update(); });
    }
}

void PatternListView::open(int row) {
    // Rows count in the order on screen, after sorting, not in the order of patterns_.
    if (row < 0 || row >= int(shown().size())) return;
    auto task =
        PatternOpenRoad::pushToEditScreen(shown()[std::size_t(row)], type_, openHooks(this));
    Q_UNUSED(task);
}

void PatternListView::copy(int row) {
    if (row < 0 || row >= int(shown().size())) return;
    // The lambda captures nothing: a coroutine copies its parameters into its own frame, but
    // captures would stay in the lambda object, which is gone after this statement while the
    // coroutine still waits. The services and ui are copied too, so the copying can finish without
    // the list.
    auto run = [](QPointer<PatternListView> self, core::PatternData r, LibraryServices s,
                  LibraryUi ui) -> QCoro::Task<void> {
        auto copying = PatternManager::copyShowToast(std::move(r), s, ui);
        const bool done = co_await std::move(copying);
        if (done && self && self->onRefresh_) self->onRefresh_();
    }(this, shown()[std::size_t(row)], services, ui);
    // Dropping a QCoro task does not cancel it; the coroutine runs on to its end.
    Q_UNUSED(run);
}

void PatternListView::rename(int row) {
    if (row < 0 || row >= int(shown().size())) return;
    auto run = [](QPointer<PatternListView> self, core::PatternData r) -> QCoro::Task<void> {
        widgets::InputDialogOptions o;
        o.initContent = r.name;
        o.maxLength = 100;
        auto asking = widgets::PDialog::showInputDialog(
            self.data(), l10n::translate(QStringLiteral("Rename")), o);
        const auto name = co_await std::move(asking);
        // The dialog may close after the list is gone, so self is tested before its members are
        // used. No answer or an empty name leaves the record as it was.
        if (!self || !name || name->isEmpty()) co_return;
        auto renaming =
            PatternManager::resetNameShowToast(self->type_, r, *name, self->services, self->ui);
        const auto renamed = co_await std::move(renaming);
        // Puts the renamed record on its card without a refresh, so the grid does not jump. A
        // failed rename gives no record and changes nothing.
        if (self && renamed) self->replaceRecord(*renamed);
    }(this, shown()[std::size_t(row)]);
    Q_UNUSED(run);
}

void PatternListView::replaceRecord(const core::PatternData& record) {
    const auto& list = shown();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // An id is compared only when the record has one. Otherwise two cloud templates with empty
        // local ids would count as the same.
        const bool sameLocal = !record.localId.isEmpty() && list[i].localId == record.localId;
        const bool sameCloud = !record.cloudId.isEmpty() && list[i].cloudId == record.cloudId;
        if (sameLocal || sameCloud) {
            // The sorted row and the place in patterns_ can differ, say row 0 against entry 3, so
            // the old record is looked up by value. This must come before the model's row is
            // replaced, while list[i] still holds the old record.
            for (auto& p : patterns_) {
                if (p == list[i]) {
                    p = record;
                    break;
                }
            }
            grid_->records().replace(int(i), record);
            return;
        }
    }
}

void PatternListView::requestDelete(int row) {
    if (row < 0 || row >= int(shown().size())) return;
    // A copy, so the record stays the one the user chose even if the list changes while the
    // question is open.
    const core::PatternData r = shown()[std::size_t(row)];
    if (const auto* tabs = widgets::HolderScope::find<core::MainTabBloc>(this)) {
        const auto& st = tabs->state();
        // A template open in a tab, found by either of its ids, is not deleted; the user is told
        // to close it first. The search answers with a tab index, so 0 is a match too.
        if ((!r.cloudId.isEmpty() && st.findLabelTabWithCloudId(r.cloudId) >= 0) ||
            (!r.localId.isEmpty() && st.findLabelTabWithLocalId(r.localId) >= 0)) {
            if (ui.errorToast)
                ui.errorToast(
                    QStringLiteral("The template has been opened, please close it first "
                                   "before performing the operation"));
            return;
        }
    }
    auto run = [](QPointer<PatternListView> self, core::PatternData rec) -> QCoro::Task<void> {
        auto asking = widgets::PDialog::showDeleteConfirmDialog(
            self.data(), QColor(Qt::transparent), false,
            l10n::translate(QStringLiteral("Are you sure you want to delete this?")),
            l10n::translate(QStringLiteral("Tip")));
        const bool confirmed = co_await std::move(asking);
        if (!self || !confirmed) co_return;
        auto deleting =
            PatternManager::deleteShowToast(std::move(rec), self->type_, self->services, self->ui);
        const bool deleted = co_await std::move(deleting);
        // If the list went away during the deletion, the deletion still stands and just the
        // refresh is skipped.
        if (deleted && self && self->onRefresh_) self->onRefresh_();
    }(this, r);
    Q_UNUSED(run);
}

void PatternListView::showMenu(int row, QPoint globalPos) {
    // The shared menu opens from a widget: an invisible point where the card's dots end.
    if (!menu_) {
        // Made on first use, then kept as a child of the list and moved to whichever card asks.
        menu_ = new widgets::AppContextMenu(
            {.position = widgets::AppContextMenuPosition::atTopLeft}, this);
        menu_->setObjectName(QStringLiteral("cardMenu"));
        // The point lies over the grid while it is visible, so it lets mouse events through to the
        // card below.
        menu_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Closes a menu still open for another card before its items are exchanged.
    menu_->controller().hide();
    menu_->setItems(
        {widgets::PatternContextMenuItems::rename([this, row] { rename(row); }),
         widgets::PatternContextMenuItems::copy([this, row] { copy(row); }),
         widgets::PatternContextMenuItems::deleteItem([this, row] { requestDelete(row); })});
    // The position arrives in screen coordinates, but a child's geometry is relative to its
    // parent, so it is mapped back first.
    menu_->setGeometry(QRect(mapFromGlobal(globalPos), QSize(1, 1)));
    menu_->show();
    menu_->controller().show();
}

}  // namespace qm::library

#include "moc_pattern_list_view.cpp"
