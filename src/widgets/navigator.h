#pragma once
// A stack of routes: full pages, of which only the top one shows, and overlay routes
// (dialogs) drawn over the pages below them. Pushing completes, later, with the value the
// route is popped with; an invalid QVariant means none.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "foundation/async/pending.h"

namespace qm::widgets {

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator at or above the context; null when there is none.
    static Navigator* of(const QWidget* context);

    // The first page, which is never popped. Replaces any earlier home.
    void setHome(QWidget* page);

    QCoro::Task<QVariant> push(QWidget* page);
    // Replaces the top route by the page, fading it in (200 ms, ease-out cubic) while it
    // grows from 98 % to full size; popped, it fades out the same way back (160 ms, ease-in
    // cubic). The replaced route completes with none.
    QCoro::Task<QVariant> replaceFadeTo(QWidget* page);
    // A route drawn over everything below it, sized to the navigator.
    QCoro::Task<QVariant> pushOverlay(QWidget* route);

    bool canPop() const { return routes_.size() > 1; }
    // Pops the top route with the result; does nothing on the first route.
    void pop(const QVariant& result = {});
    // Pops the given route wherever it is in the stack; false when it is not on it.
    bool removeRoute(QWidget* route, const QVariant& result = {});
    // Pops every route above the first.
    void popUntilFirst();

    int routeCount() const { return int(routes_.size()); }
    QWidget* topRoute() const;
    QWidget* routeAt(int index) const;
    bool isOverlay(const QWidget* route) const;

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Route {
        QPointer<QWidget> widget;
        bool overlay = false;
        bool fades = false;
        // Where the keyboard focus was when the route opened; it goes back there when the
        // route closes.
        QPointer<QWidget> focusBefore;
        Pending<QVariant> result;
    };

    Pending<QVariant> add(QWidget* widget, bool overlay);
    void take(std::vector<Route>::iterator it, const QVariant& result);
    void dispose(const Route& route);
    void restoreFocus(const Route& removed);
    // Nothing under a dialog takes the keyboard: a widget of a route below the top dialog that
    // gets the focus (by a Tab out of nowhere, or by code) hands it into the dialog.
    void keepFocusInTopDialog(QWidget* now);
    void animate(QWidget* page, bool forward);
    void relayout();
    static QCoro::Task<QVariant> await(Pending<QVariant> pending);

    std::vector<Route> routes_;
};

// The key of the main navigator: any code reaches it and its context without a context of
// its own. Empty until the root view attaches its navigator.
class NavigatorKey {
public:
    Navigator* currentState() const { return navigator_; }
    QWidget* currentContext() const { return navigator_; }
    void attach(Navigator* navigator) { navigator_ = navigator; }
    void detach() { navigator_.clear(); }

private:
    QPointer<Navigator> navigator_;
};

// Navigation from a view: each acts on the nearest navigator of the context.
namespace ContextNavigatorExt {
QCoro::Task<QVariant> pushTo(QWidget* context, QWidget* page);
QCoro::Task<QVariant> replaceFadeTo(QWidget* context, QWidget* page);
bool canPop(const QWidget* context);
}  // namespace ContextNavigatorExt

}  // namespace qm::widgets
