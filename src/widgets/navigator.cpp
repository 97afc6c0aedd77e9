#include "widgets/navigator.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <algorithm>
#include <iterator>

namespace qm::widgets {

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        Q_UNUSED(old);
        keepFocusInTopDialog(now);
    });
}

Navigator::~Navigator() = default;

Navigator* Navigator::of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return navigator;
    }
    return nullptr;
}

void Navigator::setHome(QWidget* page) {
    if (!routes_.empty() && routes_.front().widget) routes_.front().widget->deleteLater();
    if (routes_.empty()) {
        add(page, false);
        return;
    }
    page->setParent(this);
    routes_.front().widget = page;
    relayout();
    emit routesChanged();
}

Pending<QVariant> Navigator::add(QWidget* widget, bool overlay) {
    widget->setParent(this);
    Route route{.widget = widget, .overlay = overlay};
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        route.focusBefore = focused;
    routes_.push_back(route);
    relayout();
    widget->raise();
    if (overlay) widget->setFocus();
    emit routesChanged();
    return route.result;
}

QCoro::Task<QVariant> Navigator::await(Pending<QVariant> pending) {
    co_return co_await pending;
}

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
    return await(add(page, false));
}

QCoro::Task<QVariant> Navigator::pushOverlay(QWidget* route) {
    return await(add(route, true));
}

QCoro::Task<QVariant> Navigator::replaceFadeTo(QWidget* page) {
    Route replaced;
    const bool hadTop = !routes_.empty();
    if (hadTop) {
        replaced = routes_.back();
        routes_.pop_back();
    }
    Pending<QVariant> result = add(page, false);
    if (hadTop) {
        if (replaced.widget) replaced.widget->deleteLater();
        replaced.result.complete(QVariant());
    }

    routes_.back().fades = true;
    animate(page, true);
    return await(result);
}

void Navigator::animate(QWidget* page, bool forward) {
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(forward ? 0 : 1);
    page->setGraphicsEffect(effect);
    auto* group = new QParallelAnimationGroup(page);
    const int ms = forward ? 200 : 160;
    const QEasingCurve curve = forward ? QEasingCurve::OutCubic : QEasingCurve::InCubic;
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(ms);
    fade->setStartValue(forward ? 0.0 : 1.0);
    fade->setEndValue(forward ? 1.0 : 0.0);
    fade->setEasingCurve(curve);
    const QRect full = rect();
    const int dx = qRound(full.width() * 0.01);
    const int dy = qRound(full.height() * 0.01);
    const QRect small = full.adjusted(dx, dy, -dx, -dy);
    auto* grow = new QPropertyAnimation(page, "geometry", group);
    grow->setDuration(ms);
    grow->setStartValue(forward ? small : full);
    grow->setEndValue(forward ? full : small);
    grow->setEasingCurve(curve);
    QPointer<QWidget> guard(page);
    connect(group, &QAbstractAnimation::finished, page, [guard, forward, this] {
        if (!guard) return;
        if (!forward) {
            guard->hide();
            guard->deleteLater();
            return;
        }
        guard->setGraphicsEffect(nullptr);
        relayout();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// A popped page leaves at once, or fades out over the page below it when it faded in.
void Navigator::dispose(const Route& route) {
    QWidget* w = route.widget;
    if (!w) return;
    if (route.fades && isVisible() && w->isVisible()) {
        w->raise();
        animate(w, false);
        return;
    }
    w->hide();
    w->deleteLater();
}

void Navigator::pop(const QVariant& result) {
    if (routes_.size() <= 1) return;
    take(std::prev(routes_.end()), result);
}

bool Navigator::removeRoute(QWidget* route, const QVariant& result) {
    auto it = std::find_if(routes_.begin(), routes_.end(),
                           [route](const Route& r) { return r.widget == route; });
    if (it == routes_.end() || it == routes_.begin()) return false;
    take(it, result);
    return true;
}

// The route's value is given last: whoever awaits it sees the stack already without it.
void Navigator::take(std::vector<Route>::iterator it, const QVariant& result) {
    Route removed = *it;
    routes_.erase(it);
    relayout();
    restoreFocus(removed);
    dispose(removed);
    emit routesChanged();
    removed.result.complete(result);
}

// Hiding a route that holds the focus hands it to the next field in the chain (a number
// field of a panel, where one-key shortcuts would then type, and which commits its value
// when it loses the focus again). So before the route hides, the focus goes back where it
// was, or to the navigator itself when that widget is gone.
void Navigator::restoreFocus(const Route& removed) {
    QWidget* focused = QApplication::focusWidget();
    if (focused && !isAncestorOf(focused)) return;  // the user is elsewhere
    QWidget* back = removed.focusBefore;
    if (back && back->isVisible() && back->isEnabled()) {
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

void Navigator::keepFocusInTopDialog(QWidget* now) {
    if (!now || !isAncestorOf(now)) return;
    const auto top = std::find_if(routes_.rbegin(), routes_.rend(),
                                  [](const Route& r) { return r.overlay && r.widget; });
    if (top == routes_.rend()) return;
    QWidget* dialog = top->widget;
    if (!dialog->isVisible() || dialog == now || dialog->isAncestorOf(now)) return;
    // Only the routes below it: what stands over the routes (a progress, a toast) may have it.
    QWidget* below = now;
    while (below->parentWidget() != this) below = below->parentWidget();
    const bool underDialog =
        std::any_of(top + 1, routes_.rend(), [below](const Route& r) { return r.widget == below; });
    if (!underDialog) return;
    QWidgetList stops;
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain())
        if (dialog->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops << w;
    // A step back (Shift+Tab) lands on the dialog's last stop, any other on its first.
    const bool back = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    if (!stops.isEmpty())
        (back ? stops.last() : stops.first())
            ->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    else
        dialog->setFocus(Qt::OtherFocusReason);
}

void Navigator::popUntilFirst() {
    while (routes_.size() > 1) pop();
}

QWidget* Navigator::topRoute() const {
    return routes_.empty() ? nullptr : routes_.back().widget.data();
}

QWidget* Navigator::routeAt(int index) const {
    if (index < 0 || index >= int(routes_.size())) return nullptr;
    return routes_[std::size_t(index)].widget.data();
}

bool Navigator::isOverlay(const QWidget* route) const {
    for (const auto& r : routes_)
        if (r.widget == route) return r.overlay;
    return false;
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Every route fills the navigator; from the top down, routes show until the first page.
void Navigator::relayout() {
    bool covered = false;
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        QWidget* w = it->widget;
        if (!w) continue;
        if (!w->graphicsEffect()) w->setGeometry(rect());
        w->setVisible(!covered);
        if (!it->overlay) covered = true;
    }
}

namespace ContextNavigatorExt {

namespace {
// Without a navigator the page is never shown and completes with none.
QCoro::Task<QVariant> onNearest(QWidget* context, QWidget* page,
                                QCoro::Task<QVariant> (Navigator::*show)(QWidget*)) {
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        delete page;
        co_return QVariant();
    }
    QCoro::Task<QVariant> shown = (navigator->*show)(page);
    co_return co_await std::move(shown);
}
}  // namespace

QCoro::Task<QVariant> pushTo(QWidget* context, QWidget* page) {
    return onNearest(context, page, &Navigator::push);
}

QCoro::Task<QVariant> replaceFadeTo(QWidget* context, QWidget* page) {
    return onNearest(context, page, &Navigator::replaceFadeTo);
}

bool canPop(const QWidget* context) {
    const Navigator* navigator = Navigator::of(context);
    return navigator && navigator->canPop();
}

}  // namespace ContextNavigatorExt

}  // namespace qm::widgets

#include "moc_navigator.cpp"
