/*
 * Paints the sort button of a list and the menu it opens, and reports the order the user picks.
 * The button creates a fresh menu as a child of its window each time, watches the application for
 * presses elsewhere while it is open, and removes it on a pick, on an outside press or on its own
 * destruction. A pick goes from the menu through a callback to the button's owner. The button
 * doesn't change its own order: the owner has to call setSortType. One paint function draws the
 * order icon for both.
 */
#include "pages/template_library/pattern_sort_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "l10n/ui_text.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::library {

namespace {
const QColor kAccent(0x00, 0xB3, 0x78);
const QColor kText(0x1F, 0x23, 0x29);
}  // namespace

// Draws bars or a letter A on the left and an arrow on the right. Painter state is saved and
// restored, so the caller's pen and font survive.
void paintPatternSortIcon(QPainter& p, const QRectF& box, PatternSortType type,
                          const QColor& tint) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a grid of 20 and scaled by the width, so the box should be square.
    // The menu's box of 16 gives u = 0.8 and a pen of 1.28; the button's box of 20 gives u = 1.
    const double u = box.width() / 20.0;
    QPen pen(tint, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const bool byName = type == PatternSortType::nameAsc || type == PatternSortType::nameDesc;
    if (byName) {
        QFont f = p.font();
        f.setPixelSize(int(11 * u));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(box.left(), box.top() + 2 * u, 11 * u, 16 * u), Qt::AlignCenter,
                   QStringLiteral("A"));
    } else {
        p.drawLine(QPointF(box.left() + 2 * u, box.top() + 6 * u),
                   QPointF(box.left() + 10 * u, box.top() + 6 * u));
        p.drawLine(QPointF(box.left() + 2 * u, box.top() + 10 * u),
                   QPointF(box.left() + 8 * u, box.top() + 10 * u));
        p.drawLine(QPointF(box.left() + 2 * u, box.top() + 14 * u),
                   QPointF(box.left() + 6 * u, box.top() + 14 * u));
    }
    const double x = box.left() + 15 * u;
    p.drawLine(QPointF(x, box.top() + 4 * u), QPointF(x, box.top() + 16 * u));
    const bool up = PatternSortTypeExt::isAscending(type);
    // The shaft is the same both ways; only the head moves. In a box of 20 the tip is at 4 with
    // its wings at 7.5 when ascending, and at 16 with wings at 12.5 when descending.
    const double tip = up ? box.top() + 4 * u : box.top() + 16 * u;
    const double back = up ? tip + 3.5 * u : tip - 3.5 * u;
    p.drawLine(QPointF(x, tip), QPointF(x - 3 * u, back));
    p.drawLine(QPointF(x, tip), QPointF(x + 3 * u, back));
    p.restore();
}

PatternSortMenuPanel::PatternSortMenuPanel(PatternSortType selected,
                                           std::function<void(PatternSortType)> onSelect,
                                           QWidget* parent)
    : QWidget(parent), selected_(selected), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("patternSortMenu"));
    setFixedSize(kWidth, kHeight);
    // Without tracking, Qt sends move events only while a mouse button is held, and the highlight
    // wouldn't follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

// Rows meet without gaps: the first covers y 6 to 34, the second 34 to 62, the fourth 90 to 118.
// Painting, hover and release all use this, so what lights up is what gets picked.
QRect PatternSortMenuPanel::itemRect(PatternSortType type) const {
    const auto& order = PatternSortTypeExt::menuOrder();
    const int i = int(std::find(order.begin(), order.end(), type) - order.begin());
    // 12 above, items 16 high with 12 between; the row takes its gaps for easier hits.
    return QRect(0, 12 + i * 28 - 6, width(), 28);
}

// A 16 by 16 box, 16 from the right edge and level with the selected row's icon. The selection is
// fixed for the menu's life, which works because each opening builds a new menu.
QRect PatternSortMenuPanel::checkRect() const {
    const auto& order = PatternSortTypeExt::menuOrder();
    const int i = int(std::find(order.begin(), order.end(), selected_) - order.begin());
    return QRect(width() - 16 - 16, i * 28 + 12, 16, 16);
}

// Leaves closing to the callback; the menu doesn't hide itself.
void PatternSortMenuPanel::select(PatternSortType type) {
    if (onSelect_) onSelect_(type);
}

void PatternSortMenuPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, Qt::white);
    p.setPen(QColor(0xE5, 0xE6, 0xEB));
    p.drawPath(card);
    const auto& order = PatternSortTypeExt::menuOrder();
    for (int i = 0; i < int(order.size()); ++i) {
        const QRect row = itemRect(order[std::size_t(i)]);
        const bool hover = hovered_ == i;
        if (hover) {
            QPainterPath h;
            h.addRoundedRect(QRectF(row.adjusted(4, 1, -4, -1)), 6, 6);
            p.fillPath(h, QColor(0xF2, 0xF3, 0xF5));
        }
        const QColor c = hover ? kAccent : kText;
        const QRect content(16, 12 + i * 28, width() - 32, 16);
        paintPatternSortIcon(p, QRectF(content.left(), content.top(), 16, 16),
                             order[std::size_t(i)], c);
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(c);
        // Leaves 24 on the left for the icon of 16 and a gap of 8, and 24 on the right for the
        // check mark. Starting 2 higher and 20 tall, it stays centred on the icon.
        const QRect text(content.left() + 24, content.top() - 2, content.width() - 24 - 24, 20);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(PatternSortTypeExt::label(order[std::size_t(i)]),
                                              Qt::ElideRight, text.width()));
    }
    // The check mark of the selected order.
    const QRectF ck = checkRect();
    QPen pen(kAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Within the 16 by 16 box the mark runs from (2, 8) down to (6.5, 13) and up to (14, 3).
    p.drawPolyline(QPolygonF({QPointF(ck.left() + 2, ck.center().y()),
                              QPointF(ck.left() + 6.5, ck.bottom() - 3),
                              QPointF(ck.right() - 2, ck.top() + 3)}));
}

void PatternSortMenuPanel::mouseMoveEvent(QMouseEvent* event) {
    int h = -1;
    const auto& order = PatternSortTypeExt::menuOrder();
    for (int i = 0; i < int(order.size()); ++i)
        if (itemRect(order[std::size_t(i)]).contains(event->position().toPoint())) h = i;
    // Repaints only when the pointer has changed rows; -1 stands for no row.
    if (h != hovered_) {
        hovered_ = h;
        update();
    }
}

void PatternSortMenuPanel::leaveEvent(QEvent*) {
    hovered_ = -1;
    update();
}

void PatternSortMenuPanel::mouseReleaseEvent(QMouseEvent* event) {
    for (auto t : PatternSortTypeExt::menuOrder()) {
        if (itemRect(t).contains(event->position().toPoint())) {
            select(t);
            // Stops at once, since the callback may already have hidden this menu and scheduled
            // its deletion.
            return;
        }
    }
}

PatternSortButton::PatternSortButton(PatternSortType type,
                                     std::function<void(PatternSortType)> onChanged,
                                     QWidget* parent)
    : QWidget(parent), type_(type), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("patternSortButton"));
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    // Said as the button of the sort menu, by the order it shows.
    widgets::setAccessibleRole(this, QAccessible::ButtonMenu, [this] { toggleMenu(); });
    widgets::showText(this, "accessibleName", l10n::uiText(PatternSortTypeExt::labelKey(type_)));
}

PatternSortButton::~PatternSortButton() {
    // The menu is a child of the window, not of the button, so it would stay on screen without
    // this. It also takes the application filter off.
    removeMenu();
}

// Changes what the button shows and how it is announced, without calling onChanged_, so an owner
// can call it from that callback without a loop.
void PatternSortButton::setSortType(PatternSortType type) {
    type_ = type;
    widgets::showText(this, "accessibleName", l10n::uiText(PatternSortTypeExt::labelKey(type_)));
    update();
}

// Gives no position when the button is itself a top-level window, as there is nothing to lay the
// menu over. Sideways the menu follows the window's edge, 20 from the right, or from the left in
// right-to-left layout, not the button.
std::optional<QPoint> PatternSortButton::panelPosition() const {
    QWidget* win = window();
    if (!win || win == this) return std::nullopt;
    const QPoint bottom = mapTo(win, QPoint(0, height()));
    const int left = layoutDirection() == Qt::RightToLeft
                         ? 20
                         : std::max(8, win->width() - 20 - PatternSortMenuPanel::kWidth);
    const int top =
        std::max(8, std::min(bottom.y() + 4, win->height() - PatternSortMenuPanel::kHeight - 8));
    return QPoint(left, top);
}

void PatternSortButton::toggleMenu() {
    if (menu_) {
        removeMenu();
    } else {
        showMenu();
    }
}

void PatternSortButton::showMenu() {
    const auto pos = panelPosition();
    if (!pos) return;
    QPointer<PatternSortButton> self(this);
    menu_ = new PatternSortMenuPanel(
        type_,
        [self](PatternSortType t) {
            // The callback belongs to a menu owned by the window, so it checks that the button
            // still exists.
            if (!self) return;
            // The menu goes before the owner is told, so the owner's reaction finds it closed.
            // Picking the current order just closes it.
            self->removeMenu();
            if (t != self->type_ && self->onChanged_) self->onChanged_(t);
        },
        window());
    menu_->move(*pos);
    menu_->show();
    menu_->raise();
    qApp->installEventFilter(this);
}

// Does nothing without a menu, so it can be called repeatedly. Deletion is deferred because a pick
// arrives here from inside the menu's own mouse event.
void PatternSortButton::removeMenu() {
    if (!menu_) return;
    qApp->removeEventFilter(this);
    menu_->hide();
    menu_->deleteLater();
    menu_.clear();
}

bool PatternSortButton::eventFilter(QObject* watched, QEvent* event) {
    // A tap anywhere else closes the menu and still reaches what was tapped.
    if (event->type() == QEvent::MouseButtonPress && menu_) {
        // The button itself is exempt: if its press closed the menu, the release would find none
        // and open it again through toggleMenu.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->isWindow() == false && !menu_->isAncestorOf(w) && w != menu_ && w != this) {
            // Waits until the press has been delivered. A press passed up through several parents
            // may queue this more than once; the later calls find no menu and return.
            QTimer::singleShot(0, this, [this] { removeMenu(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PatternSortButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Stays highlighted while the menu is open, even with the pointer elsewhere.
    if (hovered_ || menu_) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(bg, QColor(0xF2, 0xF3, 0xF5));
    }
    paintPatternSortIcon(p, QRectF(6, 6, 20, 20), type_, kText);
}

void PatternSortButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void PatternSortButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void PatternSortButton::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggleMenu();
}

}  // namespace qm::library

#include "moc_pattern_sort_button.cpp"
