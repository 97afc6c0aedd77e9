/*
 * Gives a widget keyboard activation through an event filter that is also its child, so both go
 * together. Matching presses run the stored callback and stop there; focus changes only ask for a
 * repaint and travel on.
 */
#include "widgets/helpers/key_stop.h"

#include <QKeyEvent>
#include <QWidget>

namespace qm::widgets {

KeyStop::KeyStop(QWidget* widget, std::function<void()> act)
    : QObject(widget), act_(std::move(act)) {
    setObjectName(QStringLiteral("keyStop"));
}

KeyStop* KeyStop::install(QWidget* widget, std::function<void()> act) {
    auto* stop = new KeyStop(widget, std::move(act));
    // A policy that already includes Tab, such as StrongFocus, is kept with its click focus.
    if (!(widget->focusPolicy() & Qt::TabFocus)) widget->setFocusPolicy(Qt::TabFocus);
    widget->installEventFilter(stop);
    return stop;
}

bool KeyStop::acts(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool KeyStop::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Keypad Enter carries KeypadModifier and still acts; Ctrl+Enter goes on to the
            // widget.
            if (!acts(key->key()) || key->modifiers() & ~Qt::KeypadModifier) break;
            key->accept();
            // Repeats are swallowed too, without running the callback.
            if (!key->isAutoRepeat() && act_) act_();
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            widget->update();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qm::widgets

#include "moc_key_stop.cpp"
