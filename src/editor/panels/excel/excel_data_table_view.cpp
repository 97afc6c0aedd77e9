/*
 * Draws the data table and turns mouse input into either clicks or scrolling. The delegate and the
 * header paint from model roles alone, so ticks and colours are read afresh at each paint. A press
 * stores the pointer and both scroll bar values, moves past the drag distance scroll from those
 * stored values, and the release either ends the drag or goes on to the base class, whose clicked
 * signal becomes a row signal. setTableModel must run before setColumnWidths, which does nothing
 * without a model.
 */
#include "editor/panels/excel/excel_data_table_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScroller>
#include <QStyledItemDelegate>

#include "editor/panels/excel/excel_tick_mark.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

namespace {

constexpr QRgb kEdge = 0xFFEEEEEE;

// Paints the whole cell without calling the base paint, so no selection, hover or focus look from
// the style shows up.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const QVariant bg = index.data(Qt::BackgroundRole);
        if (bg.isValid()) p->fillRect(r, bg.value<QColor>());
        if (index.column() == 0) {
            // QRect::center() rounds down: a 56 by 32 pixel cell at 0,0 gives 27,15, so the box
            // spans 19.5 to 35.5 across and 7.5 to 23.5 down, within half a pixel of the middle.
            const QRectF box(r.center().x() - 7.5, r.center().y() - 7.5, 16, 16);
            paintExcelTickMark(*p, box, index.data(ExcelDataTableModel::TickRole).toBool());
            return;
        }
        p->save();
        p->setPen(QColor::fromRgba(kEdge));
        p->drawLine(r.topRight(), r.bottomRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        // Four pixels of padding on each side: an 80 pixel column leaves 72, and longer text is
        // cut to that with an ellipsis.
        const QRect text = r.adjusted(4, 4, -4, -4);
        p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        const QString s = index.data(Qt::DisplayRole).toString();
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(s, Qt::ElideRight, text.width()));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {80, ExcelDataTableModel::kRowHeight};
    }
};

}  // namespace

ExcelTableHeader::ExcelTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Sections have to be clickable for sectionClicked to fire, which the table view listens to.
    setSectionsClickable(true);
    setHighlightSections(false);
    // Fixed stops the user from dragging section edges, while resizeSection still works for
    // setColumnWidths.
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedHeight(ExcelDataTableModel::kHeaderHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

QSize ExcelTableHeader::sectionSizeFromContents(int) const {
    return {80, ExcelDataTableModel::kHeaderHeight};
}

void ExcelTableHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    p->save();
    p->fillRect(rect, QColor::fromRgba(widgets::Ui::kFill));
    p->setPen(QColor::fromRgba(kEdge));
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QAbstractItemModel* m = model();
    const bool ticked =
        m->headerData(logicalIndex, Qt::Horizontal, ExcelDataTableModel::TickRole).toBool();
    if (logicalIndex == 0) {
        // A small triangle pointing to the table's corner.
        p->setRenderHint(QPainter::Antialiasing, true);
        // The right angle is at the lower right: a centre of 28,20 gives the corners 33,15 then
        // 33,25 then 23,25.
        const QPointF c = QRectF(rect).center();
        QPainterPath tri;
        tri.moveTo(c + QPointF(5, -5));
        tri.lineTo(c + QPointF(5, 5));
        tri.lineTo(c + QPointF(-5, 5));
        tri.closeSubpath();
        p->fillPath(tri, ticked ? QColor::fromRgba(widgets::Ui::kAccent)
                                : QColor::fromRgba(widgets::Ui::kTextSecondary));
        p->restore();
        return;
    }
    p->drawLine(rect.topRight(), rect.bottomRight());
    const QRectF box(rect.left() + 8, rect.center().y() - 7.5, 16, 16);
    paintExcelTickMark(*p, box, ticked);
    // The tick box covers 8 to 24 pixels from the left edge, so the name starts at 30, six pixels
    // after it.
    const QRect text = rect.adjusted(30, 0, -4, 0);
    p->setPen(QColor::fromRgba(widgets::Ui::kText));
    const QString name = m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
    p->restore();
}

ExcelDataTableView::ExcelDataTableView(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("excelDataTable"));
    auto* header = new ExcelTableHeader(this);
    setHorizontalHeader(header);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(ExcelDataTableModel::kRowHeight);
    verticalHeader()->setDefaultSectionSize(ExcelDataTableModel::kRowHeight);
    setItemDelegate(new CellDelegate(this));
    // Qt's own selection stays off, so the grid keeps no second record of chosen rows beside the
    // model's.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The mouse drag sets the bars from pixel distances; with per-item scrolling those values
    // would count rows and columns instead.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // A finger drags the rows; the mouse drags through the events below.
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (!i.isValid()) return;
        if (i.column() == 0)
            emit rowTickClicked(i.row());
        else
            emit rowClicked(i.row());
    });
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (!model_) return;
        // Section 0 is the tick column, so section 3 is the sheet column at index 2. An index
        // beyond the list gives an empty name.
        if (section == 0)
            emit selectAllClicked();
        else
            emit columnClicked(model_->columns().value(section - 1));
    });
}

void ExcelDataTableView::setTableModel(ExcelDataTableModel* model) {
    model_ = model;
    setModel(model);
    connect(model, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation, int, int) { horizontalHeader()->viewport()->update(); });
}

void ExcelDataTableView::mousePressEvent(QMouseEvent* e) {
    // Any press starts afresh, so pressing another button also ends a drag under way.
    dragging_ = false;
    pressAt_.reset();
    if (e->button() == Qt::LeftButton) {
        pressAt_ = e->position().toPoint();
        scrollAtPress_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    }
    QTableView::mousePressEvent(e);
}

void ExcelDataTableView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressAt_ || !(e->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(e);
        return;
    }
    // The distance is measured from the press, not from the last move, so nothing drifts when a
    // bar stops at its end. With the vertical bar at 200 and the pointer moved 50 up, moved.y() is
    // -50 and the bar goes to 250.
    const QPoint moved = e->position().toPoint() - *pressAt_;
    // Small movements are swallowed so that a shaky click stays a click. Once begun, a drag goes
    // on even if the pointer returns to the press point.
    if (!dragging_ && moved.manhattanLength() < QApplication::startDragDistance()) return;
    dragging_ = true;
    // The rows follow the pointer: dragging up shows later rows.
    horizontalScrollBar()->setValue(scrollAtPress_.x() - moved.x());
    verticalScrollBar()->setValue(scrollAtPress_.y() - moved.y());
}

void ExcelDataTableView::mouseReleaseEvent(QMouseEvent* e) {
    // Read before the flag is cleared below.
    const bool dragged = dragging_ && e->button() == Qt::LeftButton;
    if (e->button() == Qt::LeftButton) {
        pressAt_.reset();
        dragging_ = false;
    }
    // A drag is no click on the row it ends over.
    if (dragged) {
        // The base class is left out here because its release handling is what emits clicked().
        e->accept();
        return;
    }
    QTableView::mouseReleaseEvent(e);
}

// Widths match the model's columns by position, so the model must already hold the current
// columns. A missing width becomes 120 and fractions are dropped: 133.7 gives 133.
void ExcelDataTableView::setColumnWidths(const QList<double>& widths) {
    if (!model_) return;
    horizontalHeader()->resizeSection(0, ExcelDataTableModel::kTickColumnWidth);
    for (int c = 0; c < model_->columns().size(); ++c)
        horizontalHeader()->resizeSection(c + 1, int(widths.value(c, 120)));
}

}  // namespace qm::panels

#include "moc_excel_data_table_view.cpp"
