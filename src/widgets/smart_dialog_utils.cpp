#include "widgets/smart_dialog_utils.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "foundation/async/clock.h"
#include "l10n/translate_keys.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/square_loading_widget.h"

namespace qm::widgets::ZNSmartDialogUtils {

namespace {

struct Settings {
    QColor mask = QColor(0, 0, 0, 0x8A);
    Builder loading;
    Builder toast;
};
Settings& settings() {
    static Settings s;
    return s;
}

// The default toast: the message in white on a rounded box, as wide as its text.
class ToastBox : public QLabel {
public:
    ToastBox(const QString& message, const QString& background) {
        // A message of the catalogue follows a switch while it shows.
        showText(this, "text", message);
        setObjectName(QStringLiteral("toastBox"));
        // Messages come from printers and the cloud too: never read as markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(16, 10, 16, 10);
        setStyleSheet(QStringLiteral("#toastBox { background: %1; color: #FFFFFF;"
                                     " border-radius: 8px; font-size: 14px; }")
                          .arg(background));
    }
    // Not the label's own guess, which halves a short text's width until a Chinese sentence
    // leaves its last character alone on a line.
    QSize sizeHint() const override {
        ensurePolished();
        const QMargins m = contentsMargins();
        const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 + m.left() + m.right();
        const int width = toastWidth(oneLine, std::min(kToastWidest, maximumWidth()),
                                     [this](int w) { return heightForWidth(w); });
        return QSize(width, heightForWidth(width));
    }
};

// A layer over the host that follows its size and keeps its child centred.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(QWidget* host, QWidget* child, QColor mask, bool blocking,
                 QPointF alignment = QPointF(0, 0))
        : QWidget(host), child_(child), mask_(mask), alignment_(alignment), blocking_(blocking) {
        setObjectName(blocking ? QStringLiteral("loadingOverlay") : QStringLiteral("toastOverlay"));
        if (!blocking) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setFocusPolicy(Qt::NoFocus);
        }
        child->setParent(this);
        host->installEventFilter(this);
        setGeometry(host->rect());
        raise();
        show();
        child->show();
        place();
    }
    QWidget* child() const { return child_; }
    QColor mask() const { return mask_; }

    // Leaves the widgets' areas out of the layer, so the pointer reaches them through it; the
    // holes follow them wherever they, or the widgets that hold them, move.
    void keepReachable(const QWidgetList& widgets) {
        for (QWidget* w : widgets) {
            if (!w || !parentWidget()->isAncestorOf(w)) continue;
            reachable_.push_back(w);
            for (QWidget* p = w; p && p != parentWidget(); p = p->parentWidget())
                p->installEventFilter(this);
        }
        updateHoles();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
            updateHoles();
        } else if (watched == parent() && event->type() == QEvent::ChildAdded) {
            // A route pushed later raises itself after it is added: stay above it.
            QMetaObject::invokeMethod(
                this, [this] { raise(); }, Qt::QueuedConnection);
        } else if (watched != parent()) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                case QEvent::Hide:
                    updateHoles();
                    break;
                default:
                    break;
            }
        }
        return false;
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        if (mask_.alpha() == 0) return;
        QPainter p(this);
        p.fillRect(rect(), mask_);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

private:
    void updateHoles() {
        if (reachable_.isEmpty()) return;
        QRegion region(rect());
        bool holes = false;
        for (const QPointer<QWidget>& w : std::as_const(reachable_)) {
            if (!w || !w->isVisible()) continue;
            region -= QRect(mapFrom(parentWidget(), w->mapTo(parentWidget(), QPoint())), w->size());
            holes = true;
        }
        if (holes)
            setMask(region);
        else
            clearMask();
    }
    void place() {
        if (!child_) return;
        // Never wider than the host; a wrapping text grows downwards instead.
        child_->setMaximumWidth(std::max(1, width()));
        child_->adjustSize();
        QSize s = child_->size().boundedTo(size());
        if (child_->hasHeightForWidth())
            s.setHeight(std::min(height(), child_->heightForWidth(s.width())));
        const int x = qRound((width() - s.width()) * (alignment_.x() + 1) / 2);
        int y = qRound((height() - s.height()) * (alignment_.y() + 1) / 2);
        if (!blocking_ && alignment_.y() < 0) y = clearOfDialog(QRect(QPoint(x, y), s));
        child_->setGeometry(QRect(QPoint(x, y), s));
    }
    // A toast near the top never lies over an open dialog's content (the sign-in dialog's QR
    // code in a 720 high window): it takes the room above the dialog, else the room below;
    // where neither holds it, the window's top, over no more of the dialog than its top bar.
    int clearOfDialog(const QRect& toast) const {
        QWidget* host = parentWidget();
        for (auto* route : host->findChildren<DialogRoute*>(Qt::FindDirectChildrenOnly)) {
            if (!route->isVisible() || !route->panel() || !route->panel()->isVisible()) continue;
            const QRect panel(route->panel()->mapTo(host, QPoint()), route->panel()->size());
            if (!panel.intersects(toast)) continue;
            const int above = panel.top();
            const int below = height() - panel.bottom() - 1;
            if (toast.height() <= above) return (above - toast.height()) / 2;
            if (toast.height() <= below) return panel.bottom() + 1 + (below - toast.height()) / 2;
            return 0;
        }
        return toast.top();
    }
    QPointer<QWidget> child_;
    QColor mask_;
    QPointF alignment_;
    bool blocking_ = false;
    QList<QPointer<QWidget>> reachable_;
};

// Gone from sight at once; deleted once the events already queued for it are through.
void discard(OverlayLayer* layer) {
    if (!layer) return;
    layer->hide();
    layer->deleteLater();
}

QWidget* hostOr(QWidget* host) {
    return host ? host : AppNavigator::globalNavigatorKey().currentContext();
}

QPointer<OverlayLayer>& loadingLayer() {
    static QPointer<OverlayLayer> layer;
    return layer;
}

// Where the keyboard focus was when the loading overlay came, so that it goes back there:
// the widget, and for a widget the work rebuilt meanwhile (a list's row), its name, and the
// views that held it with its place among their widgets of that name.
struct FocusPlace {
    struct Holder {
        QPointer<QWidget> view;
        int nth = 0;  // of the view's stops of the name, in Tab order
    };
    QPointer<QWidget> widget;
    QString name;
    QList<Holder> holders;  // nearest first

    // The view's stops in Tab order.
    static QWidgetList stopsIn(QWidget* view, const QWidget* window) {
        QWidgetList stops;
        for (QWidget* w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain())
            if (view->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
                w->window() == window && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                stops << w;
        return stops;
    }

    static FocusPlace of(QWidget* w) {
        FocusPlace place{w, w ? w->objectName() : QString(), {}};
        for (QWidget* p = w ? w->parentWidget() : nullptr; p && !p->isWindow();
             p = p->parentWidget()) {
            int nth = 0;
            if (!place.name.isEmpty())
                for (QWidget* stop : stopsIn(p, w->window())) {
                    if (stop == w) break;
                    if (stop->objectName() == place.name) ++nth;
                }
            place.holders.push_back({p, nth});
        }
        return place;
    }
    void clear() { *this = FocusPlace{}; }

    // The widget itself; else the one of its name and place in the nearest view that still
    // holds such a one, or that view's first stop; none when every view went.
    QWidget* find(const QWidget* window) const {
        if (widget && widget->isVisible() && widget->isEnabled() && widget->window() == window)
            return widget;
        for (const Holder& holder : holders) {
            if (!holder.view || !holder.view->isVisible() || holder.view->window() != window)
                continue;
            const QWidgetList stops = stopsIn(holder.view, window);
            if (stops.isEmpty()) continue;
            QWidgetList named;
            for (QWidget* w : stops)
                if (!name.isEmpty() && w->objectName() == name) named << w;
            if (!named.isEmpty()) return named.value(holder.nth, named.last());
            return stops.first();
        }
        return nullptr;
    }
};

FocusPlace& focusBeforeLoading() {
    static FocusPlace place;
    return place;
}

// The focus to come back to from a new overlay: one that replaces another keeps the first's.
FocusPlace focusToComeBackTo() {
    QWidget* focus = QApplication::focusWidget();
    const OverlayLayer* layer = loadingLayer();
    if (layer && (!focus || layer->isAncestorOf(focus))) return focusBeforeLoading();
    return FocusPlace::of(focus);
}

struct ToastState {
    QPointer<OverlayLayer> layer;
    Timer timer;
};
ToastState& toastState() {
    static ToastState s;
    return s;
}

}  // namespace

int toastWidth(int oneLine, int widest, const std::function<int(int)>& heightForWidth) {
    widest = std::max(1, widest);
    if (oneLine <= widest) return std::max(1, oneLine);
    const int height = heightForWidth(widest);
    int low = widest / 2, high = widest;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (heightForWidth(mid) <= height)
            high = mid;
        else
            low = mid + 1;
    }
    return high;
}

void setDefaultMaskColor(const QColor& color) {
    settings().mask = color;
}
QColor defaultMaskColor() {
    return settings().mask;
}
void setLoadingBuilder(Builder builder) {
    settings().loading = std::move(builder);
}
void setToastBuilder(Builder builder) {
    settings().toast = std::move(builder);
}

QWidget* buildLoading(const QString& message) {
    if (settings().loading)
        if (QWidget* view = settings().loading(message)) return view;
    // The plain default: a rounded box with a white spinner and the message.
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("defaultLoading"));
    box->setStyleSheet(
        QStringLiteral("#defaultLoading { background: #606060; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(new DotsWaveIndicator(Qt::white, 40, box), 0, Qt::AlignHCenter);
    if (!message.isEmpty()) {
        auto* label = new QLabel(message, box);
        label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    return box;
}

QWidget* buildToast(const QString& message) {
    // A builder that yields no view for a message leaves it to the default.
    if (settings().toast)
        if (QWidget* view = settings().toast(message)) return view;
    return new ToastBox(message, QStringLiteral("rgba(0, 0, 0, 200)"));
}

void installAppStyle() {
    setDefaultMaskColor(Qt::transparent);
    setLoadingBuilder([](const QString& message) { return new SquareLoadingWidget(message); });
    setToastBuilder([](const QString& message) -> QWidget* {
        return new ToastBox(message, QStringLiteral("#606060"));
    });
}

void resetStyle() {
    settings() = Settings{};
}

void showLoading(const QString& message, std::optional<QColor> maskColor, QWidget* host,
                 const QWidgetList& reachable) {
    const FocusPlace before = focusToComeBackTo();
    dismissLoading();
    focusBeforeLoading() = before;
    QWidget* h = hostOr(host);
    if (!h) return;
    loadingLayer() =
        new OverlayLayer(h, buildLoading(message), maskColor.value_or(defaultMaskColor()), true);
    loadingLayer()->keepReachable(reachable);
}

void showCancellableLoading(const QString& message, std::function<void()> onCancel, QWidget* host,
                            const QWidgetList& reachable) {
    const FocusPlace before = focusToComeBackTo();
    dismissLoading();
    focusBeforeLoading() = before;
    QWidget* h = hostOr(host);
    if (!h) return;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(buildLoading(message), 0, Qt::AlignHCenter);
    auto* cancel = newPushButton(l10n::uiText(QStringLiteral("Cancel")), column);
    cancel->setObjectName(QStringLiteral("loadingCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    QObject::connect(cancel, &QPushButton::clicked, cancel,
                     [cancel, column, onCancel = std::move(onCancel)] {
                         // The focus stays in the overlay while the work ends: a disabled
                         // button hands it on to the next widget of the window, whatever
                         // lies behind the overlay (the main menu's button, say).
                         if (cancel->hasFocus()) column->setFocus(Qt::OtherFocusReason);
                         cancel->setEnabled(false);
                         if (onCancel) onCancel();
                     });
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    loadingLayer() = new OverlayLayer(h, column, defaultMaskColor(), true);
    loadingLayer()->keepReachable(reachable);
}

void dismissLoading() {
    OverlayLayer* layer = loadingLayer();
    QWidget* focus = QApplication::focusWidget();
    if (layer && focus && layer->isAncestorOf(focus)) {
        // Back where it was, or to its like in the view that held it; else nowhere, rather
        // than on whatever follows the overlay.
        const FocusPlace& place = focusBeforeLoading();
        QWidget* window = layer->window();
        if (place.widget && place.widget->isVisible() && place.widget->isEnabled() &&
            place.widget->window() == window) {
            place.widget->setFocus(Qt::OtherFocusReason);
        } else {
            // Its view was rebuilt: the new widgets show on the next turn of the event loop,
            // and the focus goes to its like among them then, unless the person has put it
            // somewhere meanwhile.
            focus->clearFocus();
            QMetaObject::invokeMethod(
                qApp,
                [place, guard = QPointer<QWidget>(window)] {
                    if (!guard || QApplication::focusWidget()) return;
                    if (QWidget* like = place.find(guard)) like->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    focusBeforeLoading().clear();
    discard(layer);
    loadingLayer().clear();
}

bool isLoading() {
    return !loadingLayer().isNull();
}

QWidget* loadingOverlay() {
    return loadingLayer();
}

void showToast(const QString& message, int displayMs, QWidget* host, QPointF alignment,
               Builder builder) {
    ToastState& state = toastState();
    discard(state.layer);
    QWidget* h = hostOr(host);
    if (!h) return;
    QWidget* view = builder ? builder(message) : nullptr;
    if (!view) view = buildToast(message);
    view->setFocusPolicy(Qt::NoFocus);
    state.layer = new OverlayLayer(h, view, Qt::transparent, false, alignment);
    QPointer<OverlayLayer> layer = state.layer;
    state.timer = Timer::singleShot(displayMs, [layer] { discard(layer); });
}

QWidget* currentToast() {
    // A toast whose time is up is hidden at once and deleted a little later.
    const auto& layer = toastState().layer;
    return layer && !layer->isHidden() ? layer->child() : nullptr;
}

}  // namespace qm::widgets::ZNSmartDialogUtils
