/*
 * Opens a menu panel next to an anchor widget, with nested panels for entries that have children.
 * AppContextMenu works out a point in window coordinates, creates the root MenuPanel there and
 * watches the application's mouse presses to close it. A panel builds one view per item; the views
 * report hover and taps back by index, and the panel answers by lighting entries, running actions
 * or opening sub panels after a delay. All panels are children of the window, not of each other,
 * so each one hides and deletes its own sub panels. Hover, closing and dismissal travel from a sub
 * panel to its parent through the callbacks in its Setup.
 */
#include "widgets/menus/app_context_menu.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/translate_keys.h"
#include "widgets/app_theme.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/style/painting.h"

namespace qm::widgets {

namespace {

QFont fontOf(const MenuTextStyle& style) {
    QFont f = AppTheme::font();
    f.setPixelSize(style.pixelSize);
    f.setWeight(QFont::Weight(style.weight));
    return f;
}

// One entry of a panel, drawn by its state.
class MenuEntryView : public QWidget {
public:
    MenuEntryView(MenuPanel* panel, QWidget* parent, MenuItemPtr item,
                  const AppContextMenuItemBuilders& builders, int index)
        : QWidget(parent),
          panel_(panel),
          item_(std::move(item)),
          builders_(builders),
          index_(index) {
        setAttribute(Qt::WA_Hover);
        setObjectName(QStringLiteral("menuEntry"));
        if (item_->isDivider) {
            // Nine pixels leave four above and four below the one-pixel line that paintEvent draws
            // at y 4.
            setFixedHeight(9);
            return;
        }
        // Said as an entry of the menu, by its title.
        setAccessibleRole(this, QAccessible::MenuItem, [this] {
            if (!item_->disabled) panel_->entryTapped(index_);
        });
        auto* row = new QHBoxLayout(this);
        const int vertical = (item_->icon || item_->trailing) ? 4 : 6;
        row->setContentsMargins(12, vertical, 12, vertical);
        row->setSpacing(0);
        if (item_->icon) {
            icon_ = new QLabel(this);
            icon_->setFixedSize(16, 16);
            icon_->setScaledContents(true);
            row->addWidget(icon_);
            row->addSpacing(8);
        }
        title_ = new QLabel(this);
        if (item_->title) showText(title_, "text", *item_->title);
        title_->setObjectName(QStringLiteral("menuEntryTitle"));
        alignTitle();
        row->addWidget(title_, 1);
        if (item_->trailing) {
            // The factory may return null; the entry then gets neither the widget nor the gap
            // before it.
            if (QWidget* t = item_->trailing()) {
                trailing_ = t;
                row->addSpacing(8);
                row->addWidget(t);
            }
        }
        if (!item_->disabled) setCursor(Qt::PointingHandCursor);
        // Fonts and icon have to be set before the constructor ends, since the panel measures the
        // entry's size hint to find its own width.
        refresh(false);
    }

    // Sets font, colour and icon from the item and the hover state. A hovered entry takes the
    // item's hover style, then the builders' hover style, then the builders' plain style; the
    // item's own plain style is not consulted. A disabled entry keeps its plain look when hovered,
    // at half strength.
    void refresh(bool hovered) {
        hovered_ = hovered;
        if (item_->isDivider) return;
        const bool active = hovered && !item_->disabled;
        MenuTextStyle style = item_->textStyle.value_or(builders_.textStyle);
        if (active)
            style = item_->hoverTextStyle.value_or(
                builders_.hoverTextStyle.value_or(builders_.textStyle));
        title_->setFont(fontOf(style));
        QColor c = Ui::color(style.color);
        if (item_->disabled) c.setAlphaF(0.5f);
        QPalette pal = title_->palette();
        pal.setColor(QPalette::WindowText, c);
        title_->setPalette(pal);
        if (icon_) {
            // icon_ exists only when the item has an icon, so the fallback to the plain icon
            // always has a value to read.
            const AssetGenImage& pic =
                active && item_->activeIcon ? *item_->activeIcon : *item_->icon;
            QPixmap pm = pic.render({.width = 16, .height = 16, .smooth = true});
            if (item_->disabled && !pm.isNull()) {
                QPixmap dim(pm.size());
                // The copy needs the same pixel ratio, or it would be drawn at another size: at
                // ratio 2, a pixmap of 32 by 32 pixels covers 16 by 16.
                dim.setDevicePixelRatio(pm.devicePixelRatio());
                dim.fill(Qt::transparent);
                QPainter p(&dim);
                p.setOpacity(0.5);
                p.drawPixmap(0, 0, pm);
                pm = dim;
            }
            icon_->setPixmap(pm);
        }
        if (trailing_ && item_->disabled) trailing_->setWindowOpacity(0.5);
        update();
    }

    QColor background() const {
        // Transparent has alpha 0, which makes paintEvent skip the fill.
        if (!hovered_ || item_->disabled || item_->isDivider) return Qt::transparent;
        return Ui::color(item_->hoverColor.value_or(Ui::kMenuItemHover));
    }

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LayoutDirectionChange) alignTitle();
        QWidget::changeEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (item_->isDivider) {
            p.fillRect(QRect(0, 4, width(), 1), Ui::color(Ui::kBorder));
            return;
        }
        const QColor bg = background();
        if (bg.alpha() > 0) {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(roundedPath(QRectF(rect()), Corners::all(2)), bg);
        }
    }
    void enterEvent(QEnterEvent* e) override {
        panel_->entryEntered(index_);
        QWidget::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        panel_->entryLeft(index_);
        QWidget::leaveEvent(e);
    }
    // Accepting the press keeps it from climbing to the widgets behind the entry. The action waits
    // for the release, and moving off the entry before letting go cancels it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            panel_->entryTapped(index_);
    }

private:
    // Titles start at the entry's start side whatever their own script: a Latin "mm" in an
    // Arabic menu lines up with the others instead of following its trailing mark.
    void alignTitle() {
        // A divider has no title, and its constructor returns before one is made.
        if (!title_) return;
        title_->setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                             Qt::AlignAbsolute | Qt::AlignVCenter);
    }

    MenuPanel* panel_;
    MenuItemPtr item_;
    AppContextMenuItemBuilders builders_;
    int index_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* trailing_ = nullptr;
    bool hovered_ = false;
};

}  // namespace

MenuItemPtr AppContextMenuItemModel::divider() {
    auto d = std::make_shared<AppContextMenuItemModel>();
    d->isDivider = true;
    // Being disabled keeps the divider out of reach of the arrow keys, of taps and of the hover
    // background.
    d->disabled = true;
    return d;
}

void AppContextMenuController::show() {
    if (menu_) menu_->showMenu();
}

void AppContextMenuController::hide() {
    if (menu_) menu_->closeMenu();
}

void AppContextMenuController::toggle() {
    if (isShowing())
        hide();
    else
        show();
}

bool AppContextMenuController::isShowing() const {
    // The menu counts as showing as long as a root panel exists; closeMenu clears the pointer at
    // once, even though the panel is deleted later.
    return menu_ && menu_->root_;
}

AppContextMenu::AppContextMenu(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    // Set before the builder runs, so that the anchor can already use the controller it is given.
    controller_.menu_ = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    anchor_ = config_.builder ? config_.builder(controller_) : nullptr;
    if (anchor_) layout->addWidget(anchor_);
}

AppContextMenu::~AppContextMenu() {
    controller_.menu_ = nullptr;
    reopenGuard_.cancel();
    if (root_) {
        qApp->removeEventFilter(this);
        // The panel belongs to the window and would outlive this object, while its close callback
        // still points here. Deleting it also deletes the open sub panels.
        delete root_.data();
    }
}

// Adds up fixed heights per kind of item. The panel uses the sum for its position only; its size
// comes from the measured layout.
double AppContextMenu::estimatedHeight(const MenuItems& items) {
    double h = 0;
    for (const auto& item : items) h += item->isDivider ? kDividerEstimate : kEntryEstimate;
    return h;
}

// Keeps a box inside the window, kEdge away from its sides. Too far right, it flips to the left of
// the point; too low, it moves up just enough. For a window of 800 by 600, an edge of 10 and a box
// of 200 by 300 at (700, 400), x becomes 500 and y becomes 290. The checks against the left and
// top edges come last, so they win when the box is too large to fit.
QPointF AppContextMenu::adjustedPosition(QPointF point, double width, double height,
                                         QSizeF window) {
    double x = point.x(), y = point.y();
    if (x + width > window.width() - kEdge) x -= width;
    if (x < kEdge) x = kEdge;
    if (y + height > window.height() - kEdge) y = window.height() - height - kEdge;
    if (y < kEdge) y = kEdge;
    return QPointF(x, y);
}

void AppContextMenu::showMenu() {
    // A press on the anchor closes the menu through the event filter and then still reaches the
    // anchor. While the guard runs, the click that follows cannot open the menu again.
    if (config_.items.empty() || root_ || reopenGuard_.isActive()) return;
    QWidget* target = anchor_ ? anchor_ : this;
    QWidget* window = target->window();
    if (!window || !target->isVisible()) return;
    // The panel will be a child of the window, so every point from here on is in window
    // coordinates.
    const QPointF topLeft = QPointF(target->mapTo(window, QPoint(0, 0)));
    const double minWidth = std::min(config_.panelBuilders.minWidth, kMaxWidth);
    QPointF point = topLeft;
    switch (config_.position) {
        case AppContextMenuPosition::below:
            point += QPointF(0, target->height());
            break;
        case AppContextMenuPosition::leftOfAnchor:
            point -= QPointF(minWidth, 0);
            break;
        case AppContextMenuPosition::rightOfAnchor:
            point += QPointF(target->width(), 0);
            break;
        case AppContextMenuPosition::topLeft:
        case AppContextMenuPosition::atTopLeft:
            break;
    }
    point += config_.offset;
    root_ = new MenuPanel({.point = point,
                           .items = config_.items,
                           .itemBuilders = config_.itemBuilders,
                           .panelBuilders = config_.panelBuilders,
                           .direction = config_.direction,
                           .isRoot = true,
                           .close = [this] { closeMenu(); }},
                          window);
    qApp->installEventFilter(this);
}

// Safe to call twice in effect, since the second call finds no root panel. Hiding the root runs
// its hideEvent, which hands the focus back and hides the open sub panels with it.
void AppContextMenu::closeMenu() {
    if (!root_) return;
    qApp->removeEventFilter(this);
    // Gone from sight now; deleted once the event that closed it is through.
    root_->hide();
    root_->deleteLater();
    root_ = nullptr;
    reopenGuard_ = Timer::singleShot(Ui::kMenuReopenGuardMs, [] {});
}

bool AppContextMenu::eventFilter(QObject* watched, QEvent* event) {
    // A press outside every panel closes the menu and goes on to the view under it.
    if (root_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Only presses in the menu's own window count, as the panels' rectangles mean nothing in
        // the coordinates of another window.
        if (w->window() == root_->window()) {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = root_->window()->mapFromGlobal(me->globalPosition().toPoint());
            if (!root_->covers(p)) closeMenu();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Builds, measures, places and shows the panel in one go, so a constructed panel is already on
// screen and has asked for the focus. reach_ is computed from setup_, which must therefore be
// declared before it in the class.
MenuPanel::MenuPanel(Setup setup, QWidget* window)
    : QWidget(window),
      setup_(std::move(setup)),
      reach_(shadowReach(setup_.panelBuilders.boxShadow)) {
    setObjectName(setup_.isRoot ? QStringLiteral("menuPanel") : QStringLiteral("subMenuPanel"));
    setAccessibleRole(this, QAccessible::PopupMenu);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    const int m = int(std::ceil(reach_));
    outer->setContentsMargins(m, m, m, m);
    outer->setSpacing(0);
    // Entries scroll when the window is too short for all of them.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not take the focus, because the panel itself handles the keys.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    for (size_t i = 0; i < setup_.items.size(); ++i) {
        const MenuItemPtr& item = setup_.items[i];
        auto* view = new MenuEntryView(this, content, item, setup_.itemBuilders, indexOf(item));
        entries_.push_back(view);
        column->addWidget(view);
        const bool last = i + 1 == setup_.items.size();
        const bool beforeDivider = !last && setup_.items[i + 1]->isDivider;
        // Gaps go only between two neighbouring entries, never next to a divider. For A, B,
        // divider, C there is one gap of 4, after A.
        if (!item->isDivider && !last && !beforeDivider) column->addSpacing(4);
    }
    // Capping the minimum also keeps the clamp below valid, which requires its lower bound not to
    // exceed the upper one.
    const double minWidth = std::min(setup_.panelBuilders.minWidth, AppContextMenu::kMaxWidth);
    int natural = 0;
    for (QWidget* e : entries_) natural = std::max(natural, e->sizeHint().width());
    scroll_->setWidget(content);
    outer->addWidget(scroll_);
    const int fullHeight = column->sizeHint().height();
    // The height left when kEdge is kept free above and below: 580 for a window of 600 and an edge
    // of 10. Taller content scrolls.
    const int room = std::max(0, window->height() - 2 * int(AppContextMenu::kEdge));
    const bool scrolls = fullHeight > room;
    const int barWidth = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    // The 16 is the column's margin of 8 on each side. The scroll bar's width is added to the
    // upper limit as well, so the bar does not take its space from the entries.
    const int boxWidth = int(std::clamp(double(natural + 16 + barWidth), minWidth,
                                        AppContextMenu::kMaxWidth + barWidth));
    const int boxHeight = std::min(fullHeight, room);
    const QPointF placed = AppContextMenu::adjustedPosition(
        setup_.point, minWidth,
        std::min(AppContextMenu::estimatedHeight(setup_.items), double(room)),
        QSizeF(window->size()));
    // The widget is shifted and grown by the shadow margin so that the visible box lands on the
    // placed point. With m 12 and a box of 180 by 90 at (100, 50), the widget sits at (88, 38) and
    // measures 204 by 114.
    setGeometry(
        QRect(qRound(placed.x()) - m, qRound(placed.y()) - m, boxWidth + 2 * m, boxHeight + 2 * m));
    raise();
    show();
    // Keys go to the newest panel; the focus returns to where it was once the menu is gone.
    previousFocus_ = QApplication::focusWidget();
    setFocus(Qt::PopupFocusReason);
}

// Sub panels are siblings under the window, so Qt does not delete them along with this panel. The
// show timers hold a bare pointer to it and must not fire afterwards.
MenuPanel::~MenuPanel() {
    for (auto& [i, s] : subs_) {
        s.showTimer.cancel();
        if (s.panel) delete s.panel.data();
    }
    subs_.clear();
}

// The visible box without the shadow margin, in window coordinates, since geometry is relative to
// the parent.
QRect MenuPanel::box() const {
    const int m = int(std::ceil(reach_));
    return geometry().marginsRemoved(QMargins(m, m, m, m));
}

MenuPanel* MenuPanel::subMenu(int index) const {
    auto it = subs_.find(index);
    return it == subs_.end() ? nullptr : it->second.panel.data();
}

QWidget* MenuPanel::entryWidget(int index) const {
    return index >= 0 && index < int(entries_.size()) ? entries_[size_t(index)] : nullptr;
}

// Asks the whole chain of open panels. The shadow and the gap between a panel and its sub panel
// are not covered, so a press there closes the menu.
bool MenuPanel::covers(QPoint p) const {
    if (box().contains(p)) return true;
    for (const auto& [i, s] : subs_)
        if (s.panel && s.panel->covers(p)) return true;
    return false;
}

// Compares pointers and gives the first match, so an item listed twice has the same index in both
// places. An item that is not in the list gives the number of items.
int MenuPanel::indexOf(const MenuItemPtr& item) const {
    const auto it = std::find(setup_.items.begin(), setup_.items.end(), item);
    return int(it - setup_.items.begin());
}

void MenuPanel::refreshEntries() {
    for (size_t i = 0; i < entries_.size(); ++i)
        static_cast<MenuEntryView*>(entries_[i])->refresh(indexOf(setup_.items[i]) == hovered_);
}

// Reached by the pointer and by the arrow keys alike, so an entry highlighted by key opens its sub
// panel after the same delay.
void MenuPanel::entryEntered(int index) {
    hovered_ = index;
    refreshEntries();
    subs_[index].entryHovered = true;
    if (setup_.items[size_t(index)]->hasChildren()) scheduleShow(index);
}

void MenuPanel::entryLeft(int index) {
    // Only the entry that is still lit clears the highlight; a late leave does not put out another
    // entry's.
    if (hovered_ == index) {
        hovered_ = -1;
        refreshEntries();
    }
    subs_[index].entryHovered = false;
    if (setup_.items[size_t(index)]->hasChildren()) checkAndHide(index);
}

// Serves the mouse, the accessibility action and the keyboard. Entries with children do nothing
// here, as they open by hover or by key.
void MenuPanel::entryTapped(int index) {
    const MenuItemPtr& item = setup_.items[size_t(index)];
    if (item->disabled || item->hasChildren()) return;
    // Every level closes before the action runs: an action that opens a dialog of its own
    // (a file dialog, say) finds the menu gone from the window behind it. The panels are
    // deleted only once the event that closed them is through, so both are copied first.
    const auto onTap = item->onTap;
    const auto close = setup_.close;
    if (close) close();
    if (onTap) onTap();
}

void MenuPanel::scheduleShow(int index) {
    SubState& s = subs_[index];
    if (s.panel) return;
    s.showTimer = Timer::singleShot(Ui::kSubMenuHoverMs, [this, index] {
        SubState& state = subs_[index];
        // The pointer may have moved on during the delay, so the flag is read again when the timer
        // fires.
        if (state.entryHovered) createSub(index);
    });
}

void MenuPanel::checkAndHide(int index) {
    // Not cancellable: a later hover decides by the flags it finds.
    QPointer<MenuPanel> self(this);
    Timer::singleShot(Ui::kSubMenuHoverMs, [self, index] {
        if (!self) return;
        auto it = self->subs_.find(index);
        if (it == self->subs_.end()) return;
        // The delay gives the pointer time to cross the gap from the entry to its sub panel. If it
        // has reached the sub panel, or come back to the entry, by then, the panel stays.
        if (!it->second.entryHovered && !it->second.subHovered) self->hideSub(index);
    }).detach();
}

// Hides the panel now and deletes it later, as the call may come from one of its own events. The
// state stays in the map, with subHovered reset so that a panel that is gone does not count as
// hovered.
void MenuPanel::hideSub(int index) {
    auto it = subs_.find(index);
    if (it == subs_.end()) return;
    it->second.showTimer.cancel();
    if (it->second.panel) {
        it->second.panel->hide();
        it->second.panel->deleteLater();
    }
    it->second.panel = nullptr;
    it->second.subHovered = false;
}

// Called by the hover timer and directly by the keyboard. Whichever comes second finds the panel
// open and leaves it alone.
void MenuPanel::createSub(int index) {
    SubState& s = subs_[index];
    if (s.panel || !parentWidget()) return;
    const QRect me = box();
    const double minWidth = std::min(setup_.panelBuilders.minWidth, AppContextMenu::kMaxWidth);
    const double windowWidth = parentWidget()->width();
    // Follows its entry when the entries are scrolled.
    const double y =
        me.top() + AppContextMenu::kEntryEstimate * index - scroll_->verticalScrollBar()->value();
    double x;
    // Opens on the wanted side with a gap of 8 and changes sides if the minimum width does not
    // fit. QRect::right is one less than the true edge, hence the 1. For a box at 350 that is 200
    // wide, x is 549 + 1 + 8 = 558; with a minimum width of 180, a window of 600 and an edge of
    // 10, 738 exceeds 590, so x becomes 350 - 180 - 8 = 162.
    if (setup_.direction == AppContextMenuDirection::right) {
        x = me.right() + 1 + 8;
        if (x + minWidth > windowWidth - AppContextMenu::kEdge) x = me.left() - minWidth - 8;
    } else {
        x = me.left() - minWidth - 8;
        if (x < AppContextMenu::kEdge) x = me.right() + 1 + 8;
    }
    QPointer<MenuPanel> self(this);
    s.panel = new MenuPanel({.point = QPointF(x, y),
                             .items = setup_.items[size_t(index)]->children,
                             .itemBuilders = setup_.itemBuilders,
                             .panelBuilders = setup_.panelBuilders,
                             .direction = setup_.direction,
                             .isRoot = false,
                             .close =
                                 [self, index] {
                                     if (!self) return;
                                     // Closing climbs one level at a time: each panel drops its
                                     // sub panel and then calls its own callback, until the root's
                                     // callback closes the menu.
                                     const auto close = self->setup_.close;
                                     self->hideSub(index);
                                     if (close) close();
                                 },
                             .hover =
                                 [self, index](bool h) {
                                     if (self) self->subHover(index, h);
                                 },
                             .descendantHover =
                                 [self, index](bool h) {
                                     if (self) self->subHover(index, h);
                                 },
                             .dismiss =
                                 [self, index] {
                                     if (!self) return;
                                     // The focus moves to this panel first, so the sub panel no
                                     // longer holds it when its hideEvent decides whether to give
                                     // it back.
                                     self->setFocus(Qt::PopupFocusReason);
                                     self->hideSub(index);
                                 }},
                            parentWidget());
}

// Passes the hover on to the ancestors, so that the pointer in a third panel keeps the second one
// open as well. On leaving, every level starts its own delayed check.
void MenuPanel::subHover(int index, bool hovered) {
    subs_[index].subHovered = hovered;
    if (setup_.descendantHover) setup_.descendantHover(hovered);
    if (!hovered) checkAndHide(index);
}

void MenuPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int m = int(std::ceil(reach_));
    const QRectF boxRect = QRectF(rect()).adjusted(m, m, -m, -m);
    paintShadows(p, boxRect, 4, setup_.panelBuilders.boxShadow);
    p.fillPath(roundedPath(boxRect, Corners::all(4)), Qt::white);
}

void MenuPanel::enterEvent(QEnterEvent* event) {
    // Qt sends a panel no leave event when the pointer moves onto one of its entries, so the whole
    // panel counts as hovered. The root is created without this callback.
    if (setup_.hover) setup_.hover(true);
    QWidget::enterEvent(event);
}

void MenuPanel::leaveEvent(QEvent* event) {
    if (setup_.hover) setup_.hover(false);
    QWidget::leaveEvent(event);
}

// Steps to the next entry that is not disabled, wrapping at both ends. With 4 entries, going down
// from 3 gives (3 + 1 + 4) % 4 = 0 and going up from 0 gives 3. With nothing lit it starts at the
// first or the last entry. The loop takes at most one full round, so a list of disabled entries
// ends without a change.
void MenuPanel::moveHover(int delta) {
    const int count = entryCount();
    int i = hovered_;
    for (int n = 0; n < count; ++n) {
        i = i < 0 ? (delta > 0 ? 0 : count - 1) : (i + delta + count) % count;
        if (!setup_.items[size_t(i)]->disabled) break;
    }
    if (i < 0 || setup_.items[size_t(i)]->disabled) return;
    // Leaving the old entry properly clears its hover flag and lets its sub panel close after the
    // delay.
    if (hovered_ >= 0 && hovered_ != i) entryLeft(hovered_);
    entryEntered(i);
    scroll_->ensureWidgetVisible(entries_[size_t(i)], 0, 8);
}

bool MenuPanel::holdsFocus() const {
    if (hasFocus()) return true;
    for (const auto& [i, s] : subs_)
        if (s.panel && s.panel->holdsFocus()) return true;
    return false;
}

void MenuPanel::hideEvent(QHideEvent* event) {
    // Hiding a focused widget would pass the focus on down the chain: give it back instead.
    if (previousFocus_ && holdsFocus()) previousFocus_->setFocus(Qt::PopupFocusReason);
    for (auto& [i, s] : subs_)
        if (s.panel) s.panel->hide();
    QWidget::hideEvent(event);
}

// Every key is accepted at the end, handled or not, so none reaches the window behind the menu.
// The keys for opening and leaving a sub panel swap in right-to-left layouts.
void MenuPanel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const int forward = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    const int back = isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
    if (key == Qt::Key_Down || key == Qt::Key_Tab) {
        moveHover(1);
    } else if (key == Qt::Key_Up || key == Qt::Key_Backtab) {
        moveHover(-1);
    } else if (key == Qt::Key_Home || key == Qt::Key_End) {
        if (hovered_ >= 0) entryLeft(hovered_);
        // With nothing lit, moveHover starts from the end that matches its direction, which gives
        // the first or the last enabled entry.
        hovered_ = -1;
        moveHover(key == Qt::Key_Home ? 1 : -1);
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
                key == forward) &&
               hovered_ >= 0) {
        if (setup_.items[size_t(hovered_)]->hasChildren()) {
            createSub(hovered_);
            // A sub panel opened by key starts with its first enabled entry lit.
            if (MenuPanel* sub = subMenu(hovered_)) sub->moveHover(1);
        } else if (key != forward) {
            entryTapped(hovered_);
        }
    } else if (key == Qt::Key_Escape && setup_.isRoot) {
        if (setup_.close) setup_.close();
    } else if ((key == Qt::Key_Escape || key == back) && !setup_.isRoot) {
        if (setup_.dismiss) setup_.dismiss();
    }
    event->accept();
}

void MenuPanel::mousePressEvent(QMouseEvent* event) {
    // A press on the panel outside any entry is swallowed.
    event->accept();
}

namespace PatternContextMenuItems {

namespace {
MenuItemPtr entry(const char* title, const AssetGenImage& icon, const AssetGenImage& active,
                  std::function<void()> onTap) {
    auto item = std::make_shared<AppContextMenuItemModel>();
    item->title = l10n::translate(QString::fromUtf8(title));
    item->icon = icon;
    item->activeIcon = active;
    item->onTap = std::move(onTap);
    return item;
}
}  // namespace

MenuItemPtr copy(std::function<void()> onTap) {
    return entry("Copy", Assets::copyInactivated, Assets::copyActivated, std::move(onTap));
}

MenuItemPtr rename(std::function<void()> onTap) {
    return entry("Rename", Assets::renameInactivated, Assets::renameActivated, std::move(onTap));
}

MenuItemPtr deleteItem(std::function<void()> onTap) {
    auto item =
        entry("Delete", Assets::deleteInactivated, Assets::deleteActivated, std::move(onTap));
    item->textStyle = MenuTextStyle{Ui::kDestructive, 12, 400};
    // The hover style has to be given as well, because a hovered entry does not fall back to the
    // item's own plain style and would lose the destructive colour.
    item->hoverTextStyle = MenuTextStyle{Ui::kDestructive, 12, 400};
    item->hoverColor = Ui::kDestructiveMenuHover;
    return item;
}

}  // namespace PatternContextMenuItems

}  // namespace qm::widgets

#include "moc_app_context_menu.cpp"
