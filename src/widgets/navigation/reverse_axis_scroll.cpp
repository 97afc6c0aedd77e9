/*
 * Scrolls a row of entries sideways by wheel and by mouse drag, with both scroll bars hidden. The
 * wheel reaches the view's own handler, while the drag is followed by an event filter on the whole
 * application, since presses and moves go to the entries and not to this view. A press arms the
 * drag, a move scrolls and may turn it into a real drag, and a release or a lost button ends it
 * through reset().
 */
#include "widgets/navigation/reverse_axis_scroll.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace qm::widgets {

ReverseAxisScroll::ReverseAxisScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("reverseAxisScroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps its own width, so it can be wider than the view and there is something to
    // scroll; the view's height is read from it once, here.
    setWidgetResizable(false);
    setWidget(content);
    setFixedHeight(content ? content->sizeHint().height() : 0);
    qApp->installEventFilter(this);
}

ReverseAxisScroll::~ReverseAxisScroll() {
    qApp->removeEventFilter(this);
}

int ReverseAxisScroll::offset() const {
    return horizontalScrollBar()->value();
}

void ReverseAxisScroll::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    // Multiplying before dividing keeps finer wheels moving: a delta of -15 gives 15 * 100 / 120 =
    // 12 px, where dividing first would give 0.
    const int dy = !pixels.isNull() ? -pixels.y() : -event->angleDelta().y() * kWheelStep / 120;
    // From offset 60, a notch up aims at -40 and stops at 0, still using up the event; the next
    // notch changes nothing and is passed on.
    const int target = std::clamp(bar->value() + dy, bar->minimum(), bar->maximum());
    if (target == bar->value()) {
        // At the end the wheel points to: the page around scrolls as usual.
        event->ignore();
        return;
    }
    bar->setValue(target);
    event->accept();
}

void ReverseAxisScroll::reset() {
    armed_ = false;
    if (dragging_) {
        dragging_ = false;
        if (widget()) widget()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
}

bool ReverseAxisScroll::eventFilter(QObject* watched, QEvent* event) {
    // The application filter also sees events for objects that are not widgets, such as windows;
    // skipping them makes the cast below valid.
    if (!watched->isWidgetType()) return QScrollArea::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    const bool inside = w == viewport() || viewport()->isAncestorOf(w);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Only a mouse's primary button drags; touch and pen do not.
            if (inside && me->button() == Qt::LeftButton &&
                me->source() == Qt::MouseEventNotSynthesized) {
                startX_ = int(me->globalPosition().x());
                startOffset_ = offset();
                armed_ = true;
                dragging_ = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            if (!armed_) break;
            auto* me = static_cast<QMouseEvent*>(event);
            // The button was let go without a release seen here, so the drag ends instead of
            // following a free pointer.
            if (!(me->buttons() & Qt::LeftButton)) {
                reset();
                break;
            }
            const int dx = int(me->globalPosition().x()) - startX_;
            if (!dragging_ && std::abs(dx) > kDragSlop) {
                dragging_ = true;
                // The entries take no pointer until the drag ends.
                if (widget()) widget()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            }
            QScrollBar* bar = horizontalScrollBar();
            // Scrolling starts with the first pixel; the slop only decides whether the release
            // counts as a tap. From offset 50, moving 30 px to the left gives 80.
            bar->setValue(std::clamp(startOffset_ - dx, bar->minimum(), bar->maximum()));
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (!armed_) break;
            // Read before reset(), which clears the flag.
            const bool wasDragging = dragging_;
            reset();
            // A drag is no tap on the entry it started on.
            if (wasDragging && inside) return true;
            break;
        }
        default:
            break;
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace qm::widgets

#include "moc_reverse_axis_scroll.cpp"
